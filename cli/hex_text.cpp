/*
 * Converts between hex text and raw bytes, two digits to a byte; decoding fills secret storage and
 * wipes its partial result before it refuses the text.
 */
#include "cli/hex_text.h"

#include "cli/failure.h"

namespace orv::cli {

namespace {

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

SecretBytes DecodeHex(std::string_view text, const std::string& what) {
  std::string bytes;
  // An upper bound, so that push_back never reallocates and leaves a copy of key bytes in freed
  // memory.
  bytes.reserve(text.size() / 2);
  int high = -1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsSpace(text[i])) continue;
    const int value = DigitValue(text[i]);
    if (value < 0) {
      WipeString(bytes);
      throw Failure(kExitUsage, what + " is not hexadecimal: character " + std::to_string(i + 1) +
                                    " is not a hex digit");
    }
    // A negative high means no digit is pending: "4F" first stores 4, then pushes 4 * 16 + 15 =
    // 79.
    if (high < 0) {
      high = value;
    } else {
      bytes.push_back(static_cast<char>(high * 16 + value));
      high = -1;
    }
  }
  if (high >= 0) {
    WipeString(bytes);
    throw Failure(kExitUsage, what + " has an odd number of hex digits");
  }
  high = 0;
  return SecretBytes(std::move(bytes));
}

std::string EncodeHex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  // Unsigned, because a byte such as 0xAB could be negative as a plain char and index before
  // kDigits.
  for (unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

}  // namespace orv::cli
