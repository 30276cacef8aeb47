/*
 * Converts between hex text and bytes; one decoder and one encoder do the work, and the string
 * forms wrap them. The reversals take their argument by value, so the caller's bytes stay as they
 * were.
 */
#include "tests/support/hex.h"

#include <algorithm>

namespace orv::test {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Bytes FromHex(const std::string& hex, bool* ok) {
  Bytes out;
  bool good = hex.size() % 2 == 0;
  // An odd length never enters the loop, so hex[i + 1] is within the text. "4F" gives hi 4 and lo
  // 15, hence 0x4F; the first bad pair ends the loop.
  for (size_t i = 0; good && i < hex.size(); i += 2) {
    const int hi = HexValue(hex[i]), lo = HexValue(hex[i + 1]);
    good = hi >= 0 && lo >= 0;
    if (good) out.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  if (ok) *ok = good;
  return good ? out : Bytes{};
}

std::string TextFromHex(const std::string& hex) {
  // No flag is passed, so refused text gives the same empty string as empty input.
  const Bytes bytes = FromHex(hex);
  return std::string(bytes.begin(), bytes.end());
}

std::string ToHex(const uint8_t* data, size_t size) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < size; ++i) {
    s += kDigits[data[i] >> 4];
    s += kDigits[data[i] & 15];
  }
  return s;
}

std::string ToHex(const Bytes& bytes) { return ToHex(bytes.data(), bytes.size()); }

std::string Hex(const std::optional<std::string>& text) {
  if (!text) return "nil";
  return ToHex(reinterpret_cast<const uint8_t*>(text->data()), text->size());
}

Bytes Reversed(Bytes bytes) {
  std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

std::string Reversed(std::string bytes) {
  std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

}  // namespace orv::test
