#include "cipher/block_runs.h"

#include <atomic>
#include <cstring>

#include "cipher/cpu_features.h"
#include "cipher/serpent.h"

namespace orv {
namespace {

bool Always() { return true; }

#if defined(ORV_X86_KERNELS)
// The AVX-512 path leaves its last 8 to 15 blocks to the AVX2 kernel.
// Before that it runs four groups interleaved, then two, then one: the
// rounds of one group are a long dependency chain, and interleaving pays
// even where the registers run out. Measured (1 MiB ECB encryption): on
// x86-64, ~2550 MB/s with two groups, ~3000 with three, ~3650 with four,
// ~2150 with eight; in the 32-bit DLL, whose eight vector registers make
// every interleaved version spill, 1290 with one group, 1320 with two, 1500
// with three (which decrypted faster there, 1520 against 1410), 1540 with
// four, 1230 to 1400 with eight. Both builds are compiled with GCC's pre-allocation
// scheduling (see cipher/CMakeLists.txt), without which two groups ran at
// 1050 in the DLL.
// Short runs keep the same list: leaving the four-group kernel out for its
// smaller code made 1 KiB calls through the host no faster (x86-64, ECB
// encryption, three turns each: 990-1110 ns with it, 970-1220 without it
// below 65 blocks, 1130-1300 without it below 129).
bool CpuHasAvx512AndAvx2() { return CpuHasAvx512() && CpuHasAvx2(); }

constexpr char kNeedsAvx512[] =
    "AVX-512F, AVX-512VL and AVX2, with XMM, YMM, opmask and ZMM state enabled by the system";
constexpr char kNeedsAvx2[] = "AVX2, with XMM and YMM state enabled by the system";
constexpr char kNeedsSse2[] = "SSE2";
#endif
constexpr char kNeedsNothing[] = "nothing";

#if defined(ORV_X86_KERNELS) && ORV_INTERLEAVED_KERNELS
constexpr BlockRunPath kPaths[] = {
    {"avx512",
     CpuHasAvx512AndAvx2,
     {&kAvx512QuadKernel, &kAvx512TwinKernel, &kAvx512Kernel, &kAvx2Kernel, &kSse2Kernel, nullptr},
     kNeedsAvx512},
    {"avx2", CpuHasAvx2, {&kAvx2TwinKernel, &kAvx2Kernel, &kSse2Kernel, nullptr}, kNeedsAvx2},
    {"sse2", CpuHasSse2, {&kSse2TwinKernel, &kSse2Kernel, nullptr}, kNeedsSse2},
    {"single-block", Always, {nullptr}, kNeedsNothing},
};
#else
constexpr BlockRunPath kPaths[] = {
    {"single-block", Always, {nullptr}, kNeedsNothing},
};
#endif

#ifdef ORV_BENCH_BLOCK_PATH
// Benchmark-only builds may pin a path by name (the product never sets it):
// an unknown name fails the build, and a path this machine cannot run falls
// back to the normal choice.
constexpr bool SameName(const char* a, const char* b) {
  return *a == *b && (*a == '\0' || SameName(a + 1, b + 1));
}
constexpr bool IsPinned(const BlockRunPath& path) {
  return SameName(path.name, ORV_BENCH_BLOCK_PATH);
}
constexpr bool PinNamesAPath() {
  for (const BlockRunPath& path : kPaths) {
    if (IsPinned(path)) return true;
  }
  return false;
}
static_assert(PinNamesAPath(), "ORV_BENCH_BLOCK_PATH names no path of this build");
#endif

const BlockRunPath& ChoosePath() {
#ifdef ORV_BENCH_BLOCK_PATH
  for (const BlockRunPath& path : kPaths) {
    if (IsPinned(path) && path.supported()) return path;
  }
#endif
  for (const BlockRunPath& path : kPaths) {
    if (path.supported()) return path;
  }
  return kPaths[sizeof kPaths / sizeof kPaths[0] - 1];
}

}  // namespace

const BlockRunPath* AllBlockRunPaths(size_t* count) {
  *count = sizeof kPaths / sizeof kPaths[0];
  return kPaths;
}

const BlockRunPath& ChosenBlockRunPath() {
  // Constant-initialised, so it needs no guard: threads that find it unset
  // all choose the same path from the same processor, and a race only
  // repeats the choice.
  static std::atomic<const BlockRunPath*> chosen{nullptr};
  const BlockRunPath* path = chosen.load(std::memory_order_acquire);
  if (path == nullptr) {
    path = &ChoosePath();
    chosen.store(path, std::memory_order_release);
  }
  return *path;
}

namespace {

// A block as two 64-bit words, in whatever byte order the processor has: the
// only use is XOR, which does not care.
struct BlockHalves {
  uint64_t low, high;
};

BlockHalves LoadHalves(const uint8_t* block) {
  BlockHalves halves;
  std::memcpy(&halves.low, block, 8);
  std::memcpy(&halves.high, block + 8, 8);
  return halves;
}

void StoreHalves(const BlockHalves& halves, uint8_t* block) {
  std::memcpy(block, &halves.low, 8);
  std::memcpy(block + 8, &halves.high, 8);
}

}  // namespace

// Each loop below depends only on the block count: wide kernels while whole
// groups remain, then narrower ones, then single blocks. A run that comes out
// even stops at the kernel that finished it: each narrower one would only be
// called to find nothing to do (four calls after a 1 KiB run on AVX-512).
void EncryptBlocksWith(const BlockRunPath& path, const uint8_t* in, uint8_t* out, size_t blocks,
                       const uint32_t* rk) {
  for (const BlockKernel* const* k = path.kernels; *k && blocks; ++k) {
    const size_t done = (*k)->encrypt(in, out, blocks, rk);
    in += 16 * done, out += 16 * done, blocks -= done;
  }
  for (; blocks; --blocks, in += 16, out += 16) SerpentEncrypt(in, out, rk);
}

void DecryptBlocksWith(const BlockRunPath& path, const uint8_t* in, uint8_t* out, size_t blocks,
                       const uint32_t* rk) {
  for (const BlockKernel* const* k = path.kernels; *k && blocks; ++k) {
    const size_t done = (*k)->decrypt(in, out, blocks, rk);
    in += 16 * done, out += 16 * done, blocks -= done;
  }
  for (; blocks; --blocks, in += 16, out += 16) SerpentDecrypt(in, out, rk);
}

void CbcDecryptBlocksWith(const BlockRunPath& path, const uint8_t* in, uint8_t* out, size_t blocks,
                          const uint32_t* rk, uint8_t* chain) {
  for (const BlockKernel* const* k = path.kernels; *k && blocks; ++k) {
    const size_t done = (*k)->cbcDecrypt(in, out, blocks, rk, chain);
    in += 16 * done, out += 16 * done, blocks -= done;
  }
  for (; blocks; --blocks, in += 16, out += 16) {
    // Whole-word moves: the byte loops they replace cost more than a quarter
    // of a one-block call's own instructions.
    const BlockHalves cipherBlock = LoadHalves(in);
    SerpentDecrypt(in, out, rk);
    const BlockHalves decrypted = LoadHalves(out);
    const BlockHalves previous = LoadHalves(chain);
    StoreHalves({decrypted.low ^ previous.low, decrypted.high ^ previous.high}, out);
    StoreHalves(cipherBlock, chain);
  }
}

void SerpentEncryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks,
                          const uint32_t* roundKeys) {
  EncryptBlocksWith(ChosenBlockRunPath(), in, out, blocks, roundKeys);
}

void SerpentDecryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks,
                          const uint32_t* roundKeys) {
  DecryptBlocksWith(ChosenBlockRunPath(), in, out, blocks, roundKeys);
}

void SerpentCbcDecryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks,
                             const uint32_t* roundKeys, uint8_t* chain) {
  CbcDecryptBlocksWith(ChosenBlockRunPath(), in, out, blocks, roundKeys, chain);
}

}  // namespace orv
