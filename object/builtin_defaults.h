// The built-in default key and IV, fixed at build time from the cache
// variables ORV_DEFAULT_KEY_HEX and ORV_DEFAULT_IV_HEX (32 hex digits each,
// byte 0 first). Data encrypted under them depends on these exact bytes.
#ifndef ORV_OBJECT_BUILTIN_DEFAULTS_H
#define ORV_OBJECT_BUILTIN_DEFAULTS_H

#include <array>
#include <cstdint>

#ifndef ORV_DEFAULT_KEY_HEX
#error "ORV_DEFAULT_KEY_HEX must be defined by the build"
#endif
#ifndef ORV_DEFAULT_IV_HEX
#error "ORV_DEFAULT_IV_HEX must be defined by the build"
#endif

namespace orv {

constexpr int kDefaultSecretBytes = 16;
using DefaultSecret = std::array<uint8_t, kDefaultSecretBytes>;

constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

constexpr bool IsSecretText(const char* text) {
  for (int i = 0; i < 2 * kDefaultSecretBytes; ++i) {
    if (HexDigitValue(text[i]) < 0) return false;
  }
  return text[2 * kDefaultSecretBytes] == '\0';
}

constexpr DefaultSecret SecretFromText(const char* text) {
  DefaultSecret bytes{};
  for (int i = 0; i < kDefaultSecretBytes; ++i) {
    bytes[i] =
        static_cast<uint8_t>(HexDigitValue(text[2 * i]) * 16 + HexDigitValue(text[2 * i + 1]));
  }
  return bytes;
}

static_assert(IsSecretText(ORV_DEFAULT_KEY_HEX),
              "ORV_DEFAULT_KEY_HEX must be exactly 32 hexadecimal digits");
static_assert(IsSecretText(ORV_DEFAULT_IV_HEX),
              "ORV_DEFAULT_IV_HEX must be exactly 32 hexadecimal digits");

constexpr DefaultSecret kDefaultKey = SecretFromText(ORV_DEFAULT_KEY_HEX);
constexpr DefaultSecret kDefaultIv = SecretFromText(ORV_DEFAULT_IV_HEX);

}  // namespace orv

#endif  // ORV_OBJECT_BUILTIN_DEFAULTS_H
