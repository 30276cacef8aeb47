// Key and IV text is secret, so digits are made and read with arithmetic on
// the character codes: no table indexed by a nibble, no branch on a digit's
// value. Only whether a character is a digit at all is allowed to decide
// anything, and that verdict is the function's public result.
#include <cstdint>

#include "cipher/ct_check.h"
#include "cipher/serpent.h"

namespace orv {
namespace {

// 0..15 -> '0'..'9', 'A'..'F'. For n > 9 the subtraction wraps and the
// shifted value selects the extra 7 that separates '9' + 1 from 'A'.
inline char NibbleToDigit(uint32_t n) {
  return static_cast<char>(n + 48u + (((9u - n) >> 8) & 7u));
}

// Both range tests run side by side in one register: the byte in the low
// 16-bit lane, the byte with the case bit set in the high lane. Adding
// 0x8000 - bound sets a lane's top bit exactly when the byte is at least the
// bound, so a digit is "at least the first, not at least one past the last"
// in either lane. No comparison is left that the compiler could turn into a
// branch on which kind of digit it is. The result is 0 for a non-digit.
inline uint32_t IsDigit(char c) {
  const uint32_t lanes = (static_cast<uint8_t>(c) * 0x00010001u) | 0x00200000u;
  const uint32_t atLeastFirst = lanes + ((0x8000u - 'a') << 16) + (0x8000u - '0');
  const uint32_t pastLast = lanes + ((0x8000u - 'f' - 1u) << 16) + (0x8000u - '9' - 1u);
  return atLeastFirst & ~pastLast & 0x80008000u;
}

// True when the first `count` characters are all digits. Reading stops at the
// first non-digit, which includes the terminator, so the text is never read
// past its end; only after this may the digits be loaded eight at a time.
// The loop is split in eights so that an optimising build unrolls it: the
// per-digit verdict is cheap enough that the loop counter was a good part of
// the cost.
bool LeadingDigitsValid(const char* text, int64_t count) {
  int64_t i = 0;
  for (; i + 8 <= count; i += 8) {
    for (int k = 0; k < 8; ++k) {
      if (!CtPublic(IsDigit(text[i + k]))) return false;
    }
  }
  for (; i < count; ++i) {
    if (!CtPublic(IsDigit(text[i]))) return false;
  }
  return true;
}

// Byte k of the result is p[k] on any byte order; compilers fold this into a
// single load on little-endian targets.
inline uint64_t LoadEight(const char* p) {
  const auto b = [p](int k) { return uint64_t{static_cast<uint8_t>(p[k])} << (8 * k); };
  return b(0) | b(1) | b(2) | b(3) | b(4) | b(5) | b(6) | b(7);
}

// Eight digit characters, the first in byte 0, to the word they spell with the
// first digit most significant. Only valid digits may come in: a digit's low
// nibble is its value, plus 9 when bit 6 marks a letter.
inline uint32_t EightDigitsToWord(uint64_t x) {
  const uint64_t letters = (x >> 6) & 0x0101010101010101u;
  uint64_t v = (x & 0x0F0F0F0F0F0F0F0Fu) + (letters << 3) + letters;
  // Each step joins neighbouring lanes, the lower-addressed one on top.
  v = ((v & 0x000F000F000F000Fu) << 4) | ((v >> 8) & 0x000F000F000F000Fu);
  v = ((v & 0x000000FF000000FFu) << 8) | ((v >> 16) & 0x000000FF000000FFu);
  return (static_cast<uint32_t>(v) << 16) | static_cast<uint32_t>(v >> 32);
}

// The leading `count` (1..8) digits. With fewer than eight taken digits in the
// whole text, the missing places are filled with '0' so no character after
// the m taken ones is read; otherwise the first eight are all taken digits
// and the extra ones are shifted out.
uint32_t ReadLeadingGroup(const char* text, int64_t count, int64_t digitCount) {
  if (digitCount >= 8) return EightDigitsToWord(LoadEight(text)) >> (4 * (8 - count));
  const int64_t pad = 8 - count;
  uint64_t x = 0;
  for (int64_t k = 0; k < 8; ++k) {
    const uint64_t byte = k < pad ? uint64_t{'0'} : static_cast<uint8_t>(text[k - pad]);
    x |= byte << (8 * k);
  }
  return EightDigitsToWord(x);
}

}  // namespace

void BytesToHex(const uint8_t* bytes, char* out, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    out[2 * i] = NibbleToDigit(bytes[i] >> 4);
    out[2 * i + 1] = NibbleToDigit(bytes[i] & 0xFu);
  }
}

int32_t HexToWords(int32_t bitLength, const char* text, uint32_t* words) {
  if (bitLength < 0) return -1;
  const int64_t digitCount = (int64_t{bitLength} + 3) / 4;
  if (!LeadingDigitsValid(text, digitCount)) return -1;

  // Groups of eight digits counted from the end of the taken digits; the
  // leading group may be shorter.
  const int64_t wordCount = (digitCount + 7) / 8;
  if (wordCount == 0) return 0;
  for (int64_t j = 0; j + 1 < wordCount; ++j) {
    words[j] = EightDigitsToWord(LoadEight(text + digitCount - 8 * (j + 1)));
  }
  words[wordCount - 1] = ReadLeadingGroup(text, digitCount - 8 * (wordCount - 1), digitCount);
  return static_cast<int32_t>(wordCount);
}

}  // namespace orv
