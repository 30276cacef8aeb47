// Arbitrary texts and lengths through the key text codec and PrepareKey.
// Each result is checked against the contract in cipher/serpent.h, worked
// out here by another route; buffers are cut to exactly what may be touched,
// so the address sanitizer sees any access beyond; prepared keys are checked
// against the padding rule and, for whole-byte keys, against nettle.
#include <fuzzer/FuzzedDataProvider.h>
#include <nettle/serpent.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cipher/serpent.h"

namespace {

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "contract broken: %s\n", what);
  std::abort();
}

int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int64_t DigitsTaken(int32_t bits) { return bits < 0 ? 0 : (int64_t{bits} + 3) / 4; }

// The first `count` characters are digits (a terminator or the end is not).
bool LeadingDigits(const std::string& text, int64_t count) {
  if (static_cast<int64_t>(text.size()) < count) return false;
  for (int64_t i = 0; i < count; ++i) {
    if (Nibble(text[i]) < 0) return false;
  }
  return true;
}

// Digit k counted back from the last taken one is bits 4k..4k+3 of the number.
std::vector<uint32_t> NumberOf(const std::string& text, int64_t count, size_t words) {
  std::vector<uint32_t> number(words, 0);
  for (int64_t k = 0; k < count; ++k) {
    number[k / 8] |= static_cast<uint32_t>(Nibble(text[count - 1 - k])) << (4 * (k % 8));
  }
  return number;
}

void CheckHexToWords(int32_t bits, const std::string& text) {
  const int64_t taken = DigitsTaken(bits);
  // Exactly what the codec may read: the taken characters, or a shorter
  // text and its terminator.
  const bool longEnough = static_cast<int64_t>(text.size()) >= taken;
  const size_t visible = longEnough ? static_cast<size_t>(taken) : text.size() + 1;
  std::unique_ptr<char[]> buffer(new char[visible]);
  std::memcpy(buffer.get(), text.data(), longEnough ? visible : text.size());
  if (!longEnough) buffer[text.size()] = '\0';

  const bool valid = bits >= 0 && LeadingDigits(text, taken);
  const size_t wordCount = valid ? static_cast<size_t>((taken + 7) / 8) : 0;
  std::unique_ptr<uint32_t[]> words(new uint32_t[wordCount]);  // a refusal writes nothing
  const int32_t result = orv::HexToWords(bits, buffer.get(), words.get());
  if (!valid) {
    Require(result == -1, "HexToWords accepted a text it must refuse");
    return;
  }
  Require(result == static_cast<int32_t>(wordCount), "HexToWords word count");
  const std::vector<uint32_t> expected = NumberOf(text, taken, wordCount);
  Require(std::equal(expected.begin(), expected.end(), words.get()), "HexToWords value");
}

void CheckBytesToHex(const std::string& bytes) {
  const size_t count = std::min<size_t>(bytes.size(), 64);
  std::unique_ptr<char[]> text(new char[2 * count]);  // no room for a terminator
  orv::BytesToHex(reinterpret_cast<const uint8_t*>(bytes.data()), text.get(),
                  static_cast<int32_t>(count));
  static const char kDigits[] = "0123456789ABCDEF";
  for (size_t i = 0; i < count; ++i) {
    const uint8_t byte = static_cast<uint8_t>(bytes[i]);
    Require(text[2 * i] == kDigits[byte >> 4] && text[2 * i + 1] == kDigits[byte & 15],
            "BytesToHex digit");
  }
}

std::string HexOfNumber(const std::vector<uint32_t>& words) {
  std::string text;
  char digits[9];
  for (size_t j = words.size(); j-- > 0;) {
    std::snprintf(digits, sizeof digits, "%08X", words[j]);
    text += digits;
  }
  return text;
}

// A key of L < 256 bits is the 256-bit key holding it with one bit set above.
void CheckPadding(const orv::KeyInstance& key, int32_t bits, const std::string& text) {
  if (bits == orv::kMaxKeyBits) return;
  std::vector<uint32_t> padded = NumberOf(text, DigitsTaken(bits), 8);
  if (bits % 32 != 0) padded[bits / 32] &= (uint32_t{1} << (bits % 32)) - 1;
  for (size_t j = bits / 32 + 1; j < 8; ++j) padded[j] = 0;
  padded[bits / 32] |= uint32_t{1} << (bits % 32);
  orv::KeyInstance full;
  Require(orv::PrepareKey(&full, orv::DirEncrypt, 256, HexOfNumber(padded).c_str()) == 1,
          "padded key");
  Require(std::memcmp(full.roundKeys, key.roundKeys, sizeof key.roundKeys) == 0, "padding rule");
}

// nettle takes the key bytes in the reverse of the key text's order.
void CheckAgainstNettle(const orv::KeyInstance& key, int32_t bits, const std::string& text,
                        const uint8_t* block) {
  if (bits % 8 != 0) return;
  const size_t bytes = static_cast<size_t>(bits / 8);
  std::vector<uint8_t> libraryKey(bytes);
  for (size_t i = 0; i < bytes; ++i) {
    libraryKey[bytes - 1 - i] =
        static_cast<uint8_t>(Nibble(text[2 * i]) * 16 + Nibble(text[2 * i + 1]));
  }
  serpent_ctx ctx;
  serpent_set_key(&ctx, bytes, libraryKey.data());
  uint8_t theirs[16], ours[16], back[16];
  serpent_encrypt(&ctx, 16, theirs, block);
  orv::SerpentEncrypt(block, ours, key.roundKeys);
  Require(std::memcmp(theirs, ours, 16) == 0, "encryption differs from nettle");
  orv::SerpentDecrypt(ours, back, key.roundKeys);
  Require(std::memcmp(back, block, 16) == 0, "decryption does not undo encryption");
}

void CheckPrepareKey(uint8_t direction, int32_t bits, const std::string& text,
                     const uint8_t* block) {
  orv::KeyInstance key;
  std::memset(&key, 0xA5, sizeof key);
  const orv::KeyInstance before = key;
  const int32_t result = orv::PrepareKey(&key, direction, bits, text.c_str());
  if (direction != orv::DirEncrypt && direction != orv::DirDecrypt) {
    Require(result == -1 && std::memcmp(&key, &before, sizeof key) == 0,
            "bad direction stores nothing");
    return;
  }
  if (bits < 1 || bits > orv::kMaxKeyBits) {
    Require(result == -2 && std::memcmp(&key, &before, sizeof key) == 0,
            "bad length stores nothing");
    return;
  }
  Require(key.direction == direction && key.keyLength == bits, "direction and length stored");
  const std::string shown = std::string(text.c_str()).substr(0, sizeof key.keyText);
  Require(std::memcmp(key.keyText, shown.data(), shown.size()) == 0, "key text stored");
  for (size_t i = shown.size(); i < sizeof key.keyText; ++i)
    Require(key.keyText[i] == 0, "key text padded");
  if (!LeadingDigits(std::string(text.c_str()), DigitsTaken(bits))) {
    Require(result == -2, "refused text");
    Require(std::memcmp(key.keyWords, before.keyWords, sizeof key.keyWords) == 0 &&
                std::memcmp(key.roundKeys, before.roundKeys, sizeof key.roundKeys) == 0,
            "refused text leaves key words and round keys");
    return;
  }
  Require(result == 1, "prepared");
  CheckPadding(key, bits, text);
  CheckAgainstNettle(key, bits, text, block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  const uint8_t direction = provider.ConsumeBool() ? provider.ConsumeIntegral<uint8_t>()
                                                   : provider.ConsumeIntegralInRange<uint8_t>(0, 1);
  // Mostly lengths around the valid range; now and then any 32-bit value.
  const int32_t bits = provider.ConsumeIntegralInRange<uint8_t>(0, 15) == 0
                           ? provider.ConsumeIntegral<int32_t>()
                           : provider.ConsumeIntegralInRange<int32_t>(-3, 264);
  uint8_t block[16] = {};
  const std::string blockBytes = provider.ConsumeBytesAsString(16);
  std::memcpy(block, blockBytes.data(), blockBytes.size());
  const std::string text = provider.ConsumeRemainingBytesAsString();

  CheckHexToWords(bits, text);
  CheckBytesToHex(text);
  CheckPrepareKey(direction, bits, text, block);
  return 0;
}
