// The multi-block paths beneath SerpentEncryptBlocks and friends. Each path
// handles whole groups of its width; RunWith() finishes the tail with the
// next narrower paths and then the single-block routines. Tests run every
// path through RunWith(); everything else uses the one chosen at start.
#ifndef ORV_CIPHER_BLOCK_RUNS_H
#define ORV_CIPHER_BLOCK_RUNS_H

#include <cstddef>
#include <cstdint>

namespace orv {

using GroupFn = size_t (*)(const uint8_t* in, uint8_t* out, size_t blocks, const uint32_t* rk);
using CbcGroupFn = size_t (*)(const uint8_t* in, uint8_t* out, size_t blocks, const uint32_t* rk,
                              uint8_t* chain);

struct BlockKernel {
  GroupFn encrypt;
  GroupFn decrypt;
  CbcGroupFn cbcDecrypt;
};

// A path is its kernels from widest to narrowest, null-terminated; the
// single-block path has none.
constexpr int kMaxKernelsPerPath = 3;

struct BlockRunPath {
  const char* name;
  bool (*supported)();
  const BlockKernel* kernels[kMaxKernelsPerPath + 1];
};

// Every path compiled into this build, whether or not this machine runs it.
const BlockRunPath* AllBlockRunPaths(size_t* count);
// The widest path this machine runs, chosen once.
const BlockRunPath& ChosenBlockRunPath();

void EncryptBlocksWith(const BlockRunPath& path, const uint8_t* in, uint8_t* out, size_t blocks,
                       const uint32_t* rk);
void DecryptBlocksWith(const BlockRunPath& path, const uint8_t* in, uint8_t* out, size_t blocks,
                       const uint32_t* rk);
void CbcDecryptBlocksWith(const BlockRunPath& path, const uint8_t* in, uint8_t* out, size_t blocks,
                          const uint32_t* rk, uint8_t* chain);

// Kernels, defined in sources compiled for their instruction sets.
// Each array runs two interleaved groups in entry 0 and one group in entry 1.
extern const BlockKernel kSse2Kernels[2];
extern const BlockKernel kAvx2Kernels[2];

}  // namespace orv

#endif  // ORV_CIPHER_BLOCK_RUNS_H
