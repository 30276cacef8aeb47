#include "cipher/block_runs.h"

#include <atomic>
#include <cstring>

#include "cipher/cpu_features.h"
#include "cipher/serpent.h"

namespace orv {
namespace {

// This build's rows of cipher/block_paths.table. A path interleaves as many
// groups as pays where measured, and short runs keep the same lists; why
// each record runs what it runs is said beside it (cipher/kernels_*.cpp),
// the measurements in docs/performance.md ("Choosing the kernels").
constexpr BlockRunPath kPaths[] = {ORV_BLOCK_PATH_ROWS};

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

// With eight vector registers, 32-bit code keeps in the kernels' stack
// frames what the rounds cannot hold: the round-key words broadcast once per
// call above all, which would outlive the call. So a run that called a
// kernel zeroes as much stack as the largest kernel frame, at the depth the
// kernels ran at (tools/check_kernel_frames.sh holds the kernels to it).
// On x86-64 the kernels keep no key words in their frames.
#if defined(__i386__)
#ifndef ORV_KERNEL_STACK_WIPE_BYTES
#error "the build sets how much stack a run wipes after its kernels (cipher/CMakeLists.txt)"
#endif
__attribute__((noinline)) void WipeKernelStack() {
  uint8_t frame[ORV_KERNEL_STACK_WIPE_BYTES];
  SecureWipe(frame, sizeof frame);
}
#else
void WipeKernelStack() {}
#endif

// The one loop of every direction and mode: wide kernels while whole steps
// remain, then narrower ones, then single blocks; it depends only on the
// block count. A kernel the run is too short for is passed over without a
// call (it would only build its frame to find no whole step), and a run that
// comes out even stops at the kernel that finished it. kernel(k, in, out,
// blocks) runs kernel record k and returns the blocks it did, in steps of
// the record's member `step`; block(in, out) does one block.
template <typename Kernel, typename Block>
void RunBlocks(const BlockKernel* const* kernels, const uint8_t* in, uint8_t* out, size_t blocks,
               size_t BlockKernel::*step, Kernel kernel, Block block) {
  bool kernelRan = false;
  for (const BlockKernel* const* k = kernels; *k && blocks; ++k) {
    if (blocks < (*k)->*step) continue;
    const size_t done = kernel(**k, in, out, blocks);
    in += 16 * done, out += 16 * done, blocks -= done;
    kernelRan = true;
  }
  if (kernelRan) WipeKernelStack();
  for (; blocks; --blocks, in += 16, out += 16) block(in, out);
}

}  // namespace

void EncryptBlocksWith(const BlockRunPath& path, const uint8_t* in, uint8_t* out, size_t blocks,
                       const KeyInstance& key) {
  const uint32_t* rk = key.roundKeys;
  const uint32_t* preRotated = key.preRotatedKeys;
  RunBlocks(
      path.encryptKernels, in, out, blocks, &BlockKernel::encryptBlocksPerStep,
      [rk, preRotated](const BlockKernel& k, const uint8_t* i, uint8_t* o, size_t n) {
        return k.encrypt(i, o, n, k.encryptReadsPreRotatedKeys ? preRotated : rk);
      },
      [rk](const uint8_t* i, uint8_t* o) { SerpentEncrypt(i, o, rk); });
}

void DecryptBlocksWith(const BlockRunPath& path, const uint8_t* in, uint8_t* out, size_t blocks,
                       const KeyInstance& key) {
  const uint32_t* rk = key.roundKeys;
  RunBlocks(
      path.decryptKernels, in, out, blocks, &BlockKernel::decryptBlocksPerStep,
      [rk](const BlockKernel& k, const uint8_t* i, uint8_t* o, size_t n) {
        return k.decrypt(i, o, n, rk);
      },
      [rk](const uint8_t* i, uint8_t* o) { SerpentDecrypt(i, o, rk); });
}

void CbcDecryptBlocksWith(const BlockRunPath& path, const uint8_t* in, uint8_t* out, size_t blocks,
                          const KeyInstance& key, uint8_t* chain) {
  const uint32_t* rk = key.roundKeys;
  RunBlocks(
      path.decryptKernels, in, out, blocks, &BlockKernel::decryptBlocksPerStep,
      [rk, chain](const BlockKernel& k, const uint8_t* i, uint8_t* o, size_t n) {
        return k.cbcDecrypt(i, o, n, rk, chain);
      },
      [rk, chain](const uint8_t* i, uint8_t* o) {
        // Whole-word moves, never byte loops: a one-block call is short enough
        // for them to show (docs/performance.md, "Choosing the kernels").
        const BlockHalves cipherBlock = LoadHalves(i);
        SerpentDecrypt(i, o, rk);
        const BlockHalves decrypted = LoadHalves(o);
        const BlockHalves previous = LoadHalves(chain);
        StoreHalves({decrypted.low ^ previous.low, decrypted.high ^ previous.high}, o);
        StoreHalves(cipherBlock, chain);
      });
}

void SerpentEncryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks, const KeyInstance* key) {
  EncryptBlocksWith(ChosenBlockRunPath(), in, out, blocks, *key);
}

void SerpentDecryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks, const KeyInstance* key) {
  DecryptBlocksWith(ChosenBlockRunPath(), in, out, blocks, *key);
}

void SerpentCbcDecryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks, const KeyInstance* key,
                             uint8_t* chain) {
  CbcDecryptBlocksWith(ChosenBlockRunPath(), in, out, blocks, *key, chain);
}

}  // namespace orv
