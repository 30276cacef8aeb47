// The multi-block paths beneath SerpentEncryptBlocks and friends. A path is
// a list of kernels, each handling whole groups of its width; the *With()
// functions run the widest kernel while whole groups remain, then the
// narrower ones, then the single-block routines. Tests run every path
// through them; everything else uses the one chosen at start.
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
constexpr int kMaxKernelsPerPath = 5;

struct BlockRunPath {
  const char* name;
  bool (*supported)();
  const BlockKernel* kernels[kMaxKernelsPerPath + 1];
  const char* needs;  // what `supported` asks of the processor and system, for messages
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

// Running two groups interleaved hides each one's latency behind the other.
// x86-64's sixteen vector registers hold both. With the eight of 32-bit x86
// the SSE2 and AVX2 pairs spill, yet still beat one group, which waits on
// its own dependency chain (the 32-bit DLL on an AMD EPYC, ECB over 1 MiB:
// SSE2 227 -> 283 MB/s encrypting, 290 -> 361 decrypting; AVX2 458 -> 607
// and 584 -> 740), since the spill traffic runs beside the vector logic.
// The AVX-512 kernels interleave up to four groups in both builds (see
// block_runs.cpp).
#if defined(__x86_64__) || defined(__i386__)
#define ORV_INTERLEAVED_KERNELS 1
#else
#define ORV_INTERLEAVED_KERNELS 0
#endif

// Kernels, defined in sources compiled for their instruction sets.
extern const BlockKernel kSse2Kernel;
extern const BlockKernel kAvx2Kernel;
// AVX-512: one group, two and four groups interleaved.
extern const BlockKernel kAvx512Kernel;
extern const BlockKernel kAvx512TwinKernel;
extern const BlockKernel kAvx512QuadKernel;
#if ORV_INTERLEAVED_KERNELS
extern const BlockKernel kSse2TwinKernel;
extern const BlockKernel kAvx2TwinKernel;
#endif

}  // namespace orv

#endif  // ORV_CIPHER_BLOCK_RUNS_H
