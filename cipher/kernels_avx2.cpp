// Compiled with AVX2 enabled: 8 blocks per group. On x86-64 x2 (x3 for
// encryption) and x1; in 32-bit code groups taking turns, and x1.
#ifndef ORV_ISA
#error "the build names each kernel source's instruction set (ORV_ISA, cipher/CMakeLists.txt)"
#endif
#include "cipher/block_run_kernels.h"
#include "cipher/block_runs.h"
#if defined(__i386__)
#include "cipher/group_turns.h"
#endif

namespace orv {

const BlockKernel kAvx2X1Kernel = KernelOf<TwoInputVectorRounds, U32x8>();
#if defined(__x86_64__)
// Encryption's rounds are the deeper ones: on x86-64 its sixteen registers
// hold enough of a third group to fill the latency, with the mixed forward
// circuits (fewer instructions) and rounds 1-24 in passes (half the code).
// Decryption stays x2 (docs/performance.md).
const BlockKernel kAvx2X2Kernel =
    PairedKernelOf<EncryptInPasses<MixedTwoInputRounds>, X3<U32x8>, X2<U32x8>>();
#else
// Eight registers hold one group and its temporaries, not two: the groups
// take turns (cipher/group_turns.h), three of them one round a turn for
// encryption, four two rounds a turn for decryption, the key words XORed
// from a broadcast table as memory operands (docs/performance.md).
const BlockKernel kAvx2X2Kernel = PairedTurnsKernelOf<VectorTurnRounds, U32x8, 3, 1, 4, 2>();
#endif

}  // namespace orv
