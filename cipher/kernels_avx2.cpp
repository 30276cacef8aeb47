// Compiled with AVX2 enabled: 8 blocks per group. On x86-64 x3 (x2 for the
// last 16-23 blocks) and x1; in 32-bit code groups taking turns, and x1.
#ifndef ORV_ISA
#error "the build names each kernel source's instruction set (ORV_ISA, cipher/CMakeLists.txt)"
#endif
#include "cipher/block_run_kernels.h"
#include "cipher/block_runs.h"
#if defined(__i386__)
#include "cipher/group_turns.h"
#endif

namespace orv {

#if defined(__x86_64__)
inline namespace ORV_ISA {
namespace {

// x3 both ways: sixteen registers hold enough of a third group to fill the
// latency two leave. Encryption on the mixed forward circuits (fewer
// instructions); both directions run rounds in passes of one eight-round
// loop body, since an unrolled x3 step is 24-30 KiB of code against a
// 32 KiB instruction cache (docs/performance.md, "The fourth round").
using X3Rounds = DecryptInPasses<EncryptInPasses<MixedTwoInputRounds>>;

// x3 steps, then one x2 step where 16-23 blocks are left, which x1 would
// otherwise take at two thirds of the rate or less (a 256 B call is 16
// blocks, a 1 KiB call two x3 steps and 16 blocks).
template <bool kEncrypt>
size_t EcbX3ThenX2(const uint8_t* in, uint8_t* out, size_t blocks, const uint32_t* rk) {
  const size_t done = EcbGroups<X3Rounds, X3<U32x8>, kEncrypt>(in, out, blocks, rk);
  if (blocks - done < kBlocksPerWord<X2<U32x8>>) return done;
  return done + EcbGroups<X3Rounds, X2<U32x8>, kEncrypt>(in + 16 * done, out + 16 * done,
                                                         blocks - done, rk);
}

size_t CbcDecryptX3ThenX2(const uint8_t* in, uint8_t* out, size_t blocks, const uint32_t* rk,
                          uint8_t* chain) {
  const size_t done = CbcDecryptGroups<X3Rounds, X3<U32x8>>(in, out, blocks, rk, chain);
  if (blocks - done < kBlocksPerWord<X2<U32x8>>) return done;
  return done + CbcDecryptGroups<X3Rounds, X2<U32x8>>(in + 16 * done, out + 16 * done,
                                                      blocks - done, rk, chain);
}

}  // namespace
}  // namespace ORV_ISA
#endif

const BlockKernel kAvx2X1Kernel = KernelOf<TwoInputVectorRounds, U32x8>();
#if defined(__x86_64__)
const BlockKernel kAvx2X3ThenX2Kernel = {EcbX3ThenX2<true>,         EcbX3ThenX2<false>,
                                         CbcDecryptX3ThenX2,        kBlocksPerWord<X2<U32x8>>,
                                         kBlocksPerWord<X2<U32x8>>, X3Rounds::kPreRotatedKeys};
#else
// Eight registers hold one group and its temporaries, not two: the groups
// take turns (cipher/group_turns.h), three of them one round a turn for
// encryption, four two rounds a turn for decryption, the key words XORed
// from a broadcast table as memory operands (docs/performance.md, "The
// fourth round").
const BlockKernel kAvx2EncryptTurns3DecryptTurns4Kernel =
    PairedTurnsKernelOf<VectorTurnRounds, U32x8, 3, 1, 4, 2>();
#endif

}  // namespace orv
