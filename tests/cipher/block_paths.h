// The block paths this build has, so that vector and property tests run
// every one of them, one test per path. A path the machine cannot run is
// skipped with a message naming what it lacks: a skip, never a pass.
#ifndef ORV_TESTS_CIPHER_BLOCK_PATHS_H
#define ORV_TESTS_CIPHER_BLOCK_PATHS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cipher/block_runs.h"
#include "cipher/serpent.h"

namespace orv::test {

struct BlockPath {
  const char* name;
  const char* needs;
  bool available;
  std::function<void(const uint8_t* in, uint8_t* out, size_t blocks, const KeyInstance& key)>
      encrypt;
  std::function<void(const uint8_t* in, uint8_t* out, size_t blocks, const KeyInstance& key)>
      decrypt;
  std::function<void(const uint8_t* in, uint8_t* out, size_t blocks, const KeyInstance& key,
                     uint8_t* chain)>
      cbcDecrypt;
};

inline BlockPath BlockPathAt(size_t index) {
  size_t count = 0;
  const BlockRunPath* p = &AllBlockRunPaths(&count)[index];
  BlockPath path{p->name,
                 p->needs,
                 p->supported(),
                 [p](const uint8_t* in, uint8_t* o, size_t n, const KeyInstance& key) {
                   EncryptBlocksWith(*p, in, o, n, key);
                 },
                 [p](const uint8_t* in, uint8_t* o, size_t n, const KeyInstance& key) {
                   DecryptBlocksWith(*p, in, o, n, key);
                 },
                 [p](const uint8_t* in, uint8_t* o, size_t n, const KeyInstance& key,
                     uint8_t* chain) { CbcDecryptBlocksWith(*p, in, o, n, key, chain); }};
  // dev.sh gathers these lines into its summary of the paths that ran.
  std::cout << "[ path     ] " << p->name << (path.available ? ": runs here" : ": NOT AVAILABLE")
            << std::endl;
  return path;
}

// Parameters for INSTANTIATE_TEST_SUITE_P: one per compiled path.
inline std::vector<size_t> BlockPathIndices() {
  size_t count = 0;
  AllBlockRunPaths(&count);
  std::vector<size_t> indices;
  for (size_t i = 0; i < count; ++i) indices.push_back(i);
  return indices;
}

inline std::string BlockPathTestName(size_t index) {
  size_t count = 0;
  std::string name = AllBlockRunPaths(&count)[index].name;
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

}  // namespace orv::test

// Ends the test as skipped when this machine cannot run the path.
#define ORV_SKIP_UNLESS_PATH_RUNS_HERE(path)                                               \
  if (!(path).available)                                                                   \
  GTEST_SKIP() << "block path " << (path).name << " cannot run on this machine: it needs " \
               << (path).needs

#endif  // ORV_TESTS_CIPHER_BLOCK_PATHS_H
