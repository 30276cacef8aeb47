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

struct DecodedDigit {
  uint32_t value;  // 0..15, meaningful only when valid
  uint32_t valid;  // 1 for 0-9, A-F, a-f; 0 otherwise
};

// Each range test is a wrap-around subtraction whose high bits become the
// verdict, so the work is the same for every byte value.
inline DecodedDigit DecodeDigit(char c) {
  const uint32_t byte = static_cast<uint8_t>(c);
  const uint32_t decimal = byte ^ 48u;  // '0'..'9' -> 0..9
  const uint32_t decimalMask = ((decimal - 10u) >> 8) & 0xFFu;
  const uint32_t letter = (byte & ~32u) - 55u;  // 'A'/'a' -> 10
  const uint32_t letterMask = (((letter - 10u) ^ (letter - 16u)) >> 8) & 0xFFu;
  DecodedDigit d;
  d.value = ((decimalMask & decimal) | (letterMask & letter)) & 0xFu;
  d.valid = (decimalMask | letterMask) & 1u;
  return d;
}

// True when the first `count` characters are all digits. Reading stops at the
// first non-digit, which includes the terminator, so the text is never read
// past its end.
bool LeadingDigitsValid(const char* text, int64_t count) {
  for (int64_t i = 0; i < count; ++i) {
    if (!CtPublic(DecodeDigit(text[i]).valid)) return false;
  }
  return true;
}

uint32_t ReadGroup(const char* digits, int64_t count) {
  uint32_t word = 0;
  for (int64_t i = 0; i < count; ++i) word = (word << 4) | DecodeDigit(digits[i]).value;
  return word;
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
  for (int64_t j = 0; j < wordCount; ++j) {
    const int64_t end = digitCount - 8 * j;
    const int64_t begin = end > 8 ? end - 8 : 0;
    words[j] = ReadGroup(text + begin, end - begin);
  }
  return static_cast<int32_t>(wordCount);
}

}  // namespace orv
