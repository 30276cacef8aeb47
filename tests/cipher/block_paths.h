// The block paths this build has, so that vector and property tests run
// every one of them. A path the machine cannot run is listed as unavailable,
// and the tests report it instead of passing silently.
#ifndef ORV_TESTS_CIPHER_BLOCK_PATHS_H
#define ORV_TESTS_CIPHER_BLOCK_PATHS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iostream>
#include <vector>

#include "cipher/block_runs.h"

namespace orv::test {

struct BlockPath {
  const char* name;
  bool available;
  std::function<void(const uint8_t* in, uint8_t* out, size_t blocks, const uint32_t* rk)> encrypt;
  std::function<void(const uint8_t* in, uint8_t* out, size_t blocks, const uint32_t* rk)> decrypt;
  std::function<void(const uint8_t* in, uint8_t* out, size_t blocks, const uint32_t* rk,
                     uint8_t* chain)>
      cbcDecrypt;
};

inline BlockPath MakeBlockPath(const BlockRunPath* p) {
  return {p->name, p->supported(),
          [p](const uint8_t* in, uint8_t* o, size_t n, const uint32_t* rk) {
            EncryptBlocksWith(*p, in, o, n, rk);
          },
          [p](const uint8_t* in, uint8_t* o, size_t n, const uint32_t* rk) {
            DecryptBlocksWith(*p, in, o, n, rk);
          },
          [p](const uint8_t* in, uint8_t* o, size_t n, const uint32_t* rk, uint8_t* chain) {
            CbcDecryptBlocksWith(*p, in, o, n, rk, chain);
          }};
}

// Every path compiled in, in the cipher's order, without a word: for test
// parameters, where each test reports its own path.
inline std::vector<BlockPath> CompiledBlockPaths() {
  size_t count = 0;
  const BlockRunPath* paths = AllBlockRunPaths(&count);
  std::vector<BlockPath> out;
  for (size_t i = 0; i < count; ++i) out.push_back(MakeBlockPath(&paths[i]));
  return out;
}

// The same, each path announced with whether it runs here.
inline std::vector<BlockPath> BlockPaths() {
  std::vector<BlockPath> out = CompiledBlockPaths();
  for (const BlockPath& path : out) {
    std::cout << "[ path     ] " << path.name
              << (path.available ? ": runs here" : ": NOT AVAILABLE") << std::endl;
  }
  return out;
}

}  // namespace orv::test

#endif  // ORV_TESTS_CIPHER_BLOCK_PATHS_H
