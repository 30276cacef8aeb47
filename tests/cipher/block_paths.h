// The block paths the machine offers, so that vector and property tests run
// every one of them. A path that exists in the build but cannot run here is
// listed as unavailable, and the tests report it instead of passing silently.
#ifndef ORV_TESTS_CIPHER_BLOCK_PATHS_H
#define ORV_TESTS_CIPHER_BLOCK_PATHS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cipher/serpent.h"

namespace orv::test {

using BlocksFn = void (*)(const uint8_t* in, uint8_t* out, size_t blocks, const uint32_t* roundKeys);

struct BlockPath {
  const char* name;
  bool available;
  BlocksFn encrypt;
  BlocksFn decrypt;
};

inline void SingleBlockEncrypt(const uint8_t* in, uint8_t* out, size_t blocks, const uint32_t* rk) {
  for (size_t i = 0; i < blocks; ++i) SerpentEncrypt(in + 16 * i, out + 16 * i, rk);
}

inline void SingleBlockDecrypt(const uint8_t* in, uint8_t* out, size_t blocks, const uint32_t* rk) {
  for (size_t i = 0; i < blocks; ++i) SerpentDecrypt(in + 16 * i, out + 16 * i, rk);
}

inline std::vector<BlockPath> BlockPaths() {
  return {{"single-block", true, SingleBlockEncrypt, SingleBlockDecrypt}};
}

}  // namespace orv::test

#endif  // ORV_TESTS_CIPHER_BLOCK_PATHS_H
