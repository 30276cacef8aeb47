// Prepares a key the way the object layer does: key bytes -> key text ->
// PrepareKey, so the tests go through the system's own path.
#ifndef ORV_TESTS_CIPHER_PREPARED_KEY_H
#define ORV_TESTS_CIPHER_PREPARED_KEY_H

#include <string>
#include <vector>

#include "cipher/serpent.h"

namespace orv::test {

inline int32_t PrepareFromBytes(KeyInstance* key, const std::vector<uint8_t>& keyBytes,
                                uint8_t direction = DirEncrypt) {
  std::string text(2 * keyBytes.size() + 1, '\0');
  BytesToHex(keyBytes.data(), text.data(), static_cast<int32_t>(keyBytes.size()));
  return PrepareKey(key, direction, static_cast<int32_t>(8 * keyBytes.size()), text.c_str());
}

}  // namespace orv::test

#endif  // ORV_TESTS_CIPHER_PREPARED_KEY_H
