#include "cipher/block_runs.h"

#include "cipher/cpu_features.h"
#include "cipher/serpent.h"

namespace orv {
namespace {

bool Always() { return true; }

#if defined(ORV_X86_KERNELS) && ORV_INTERLEAVED_KERNELS
constexpr BlockRunPath kPaths[] = {
    {"avx2", CpuHasAvx2, {&kAvx2TwinKernel, &kAvx2Kernel, &kSse2Kernel, nullptr}},
    {"sse2", CpuHasSse2, {&kSse2TwinKernel, &kSse2Kernel, nullptr, nullptr}},
    {"single-block", Always, {nullptr, nullptr, nullptr, nullptr}},
};
#elif defined(ORV_X86_KERNELS)
constexpr BlockRunPath kPaths[] = {
    {"avx2", CpuHasAvx2, {&kAvx2Kernel, &kSse2Kernel, nullptr, nullptr}},
    {"sse2", CpuHasSse2, {&kSse2Kernel, nullptr, nullptr, nullptr}},
    {"single-block", Always, {nullptr, nullptr, nullptr, nullptr}},
};
#else
constexpr BlockRunPath kPaths[] = {
    {"single-block", Always, {nullptr, nullptr, nullptr, nullptr}},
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
  static const BlockRunPath& chosen = ChoosePath();
  return chosen;
}

// Each loop below depends only on the block count: wide kernels while whole
// groups remain, then narrower ones, then single blocks.
void EncryptBlocksWith(const BlockRunPath& path, const uint8_t* in, uint8_t* out, size_t blocks,
                       const uint32_t* rk) {
  for (const BlockKernel* const* k = path.kernels; *k; ++k) {
    const size_t done = (*k)->encrypt(in, out, blocks, rk);
    in += 16 * done, out += 16 * done, blocks -= done;
  }
  for (; blocks; --blocks, in += 16, out += 16) SerpentEncrypt(in, out, rk);
}

void DecryptBlocksWith(const BlockRunPath& path, const uint8_t* in, uint8_t* out, size_t blocks,
                       const uint32_t* rk) {
  for (const BlockKernel* const* k = path.kernels; *k; ++k) {
    const size_t done = (*k)->decrypt(in, out, blocks, rk);
    in += 16 * done, out += 16 * done, blocks -= done;
  }
  for (; blocks; --blocks, in += 16, out += 16) SerpentDecrypt(in, out, rk);
}

void CbcDecryptBlocksWith(const BlockRunPath& path, const uint8_t* in, uint8_t* out, size_t blocks,
                          const uint32_t* rk, uint8_t* chain) {
  for (const BlockKernel* const* k = path.kernels; *k; ++k) {
    const size_t done = (*k)->cbcDecrypt(in, out, blocks, rk, chain);
    in += 16 * done, out += 16 * done, blocks -= done;
  }
  for (; blocks; --blocks, in += 16, out += 16) {
    uint8_t cipherBlock[16];
    for (int i = 0; i < 16; ++i) cipherBlock[i] = in[i];
    SerpentDecrypt(in, out, rk);
    for (int i = 0; i < 16; ++i) {
      out[i] ^= chain[i];
      chain[i] = cipherBlock[i];
    }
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
