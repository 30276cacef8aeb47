// The block paths this build has, and its CBC encryption variants, so that
// vector and property tests run every one of them, one test per path. A
// variant is a path whose ECB encryption is its CBC encryption of one block
// on a zero chain, so every encryption vector goes through its rounds, and
// whose cbcEncrypt runs whole chains; it decrypts with the chosen block path.
// A path the machine cannot run is skipped with a message naming what it
// lacks: a skip, never a pass.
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
#include "cipher/cbc_encrypt.h"
#include "cipher/serpent.h"

namespace orv::test {

using BlocksFn =
    std::function<void(const uint8_t* in, uint8_t* out, size_t blocks, const KeyInstance& key)>;
using CbcFn = std::function<void(const uint8_t* in, uint8_t* out, size_t blocks,
                                 const KeyInstance& key, uint8_t* chain)>;

struct BlockPath {
  std::string name;
  const char* needs;
  bool available;
  BlocksFn encrypt;
  BlocksFn decrypt;
  CbcFn cbcDecrypt;
  CbcFn cbcEncrypt;  // empty for a block path: CBC encryption is not its own
};

inline BlockPath CbcEncryptVariantPath(const CbcEncryptVariant* v) {
  return {std::string("cbc-encrypt-") + v->name,
          v->needs,
          v->supported(),
          [v](const uint8_t* in, uint8_t* o, size_t n, const KeyInstance& key) {
            for (size_t i = 0; i < n; ++i) {
              uint8_t zero[16] = {};
              v->run(in + 16 * i, o + 16 * i, 1, key.roundKeys, zero);
            }
          },
          [](const uint8_t* in, uint8_t* o, size_t n, const KeyInstance& key) {
            SerpentDecryptBlocks(in, o, n, &key);
          },
          [](const uint8_t* in, uint8_t* o, size_t n, const KeyInstance& key, uint8_t* chain) {
            SerpentCbcDecryptBlocks(in, o, n, &key, chain);
          },
          [v](const uint8_t* in, uint8_t* o, size_t n, const KeyInstance& key, uint8_t* chain) {
            v->run(in, o, n, key.roundKeys, chain);
          }};
}

inline BlockPath BlockPathAt(size_t index) {
  size_t count = 0, variants = 0;
  const BlockRunPath* all = AllBlockRunPaths(&count);
  if (index >= count) {
    BlockPath path = CbcEncryptVariantPath(&AllCbcEncryptVariants(&variants)[index - count]);
    std::cout << "[ path     ] " << path.name
              << (path.available ? ": runs here" : ": NOT AVAILABLE") << std::endl;
    return path;
  }
  const BlockRunPath* p = &all[index];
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
                     uint8_t* chain) { CbcDecryptBlocksWith(*p, in, o, n, key, chain); },
                 {}};
  // dev.sh gathers these lines into its summary of the paths that ran.
  std::cout << "[ path     ] " << p->name << (path.available ? ": runs here" : ": NOT AVAILABLE")
            << std::endl;
  return path;
}

// Parameters for INSTANTIATE_TEST_SUITE_P: one per compiled path and
// variant.
inline std::vector<size_t> BlockPathIndices() {
  size_t count = 0, variants = 0;
  AllBlockRunPaths(&count);
  AllCbcEncryptVariants(&variants);
  std::vector<size_t> indices;
  for (size_t i = 0; i < count + variants; ++i) indices.push_back(i);
  return indices;
}

inline std::string BlockPathTestName(size_t index) {
  size_t count = 0, variants = 0;
  const BlockRunPath* all = AllBlockRunPaths(&count);
  std::string name = index < count ? std::string(all[index].name)
                                   : std::string("cbc_encrypt_") +
                                         AllCbcEncryptVariants(&variants)[index - count].name;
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
