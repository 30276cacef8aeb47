// Compiled with SSE2 enabled: 4 blocks per group. On x86-64 x2 and x1; in
// 32-bit code groups taking turns, and x1.
#ifndef ORV_ISA
#error "the build names each kernel source's instruction set (ORV_ISA, cipher/CMakeLists.txt)"
#endif
#include "cipher/block_run_kernels.h"
#include "cipher/block_runs.h"
#if defined(__i386__)
#include "cipher/group_turns.h"
#endif

namespace orv {

const BlockKernel kSse2X1Kernel = KernelOf<TwoInputVectorRounds, U32x4>();
#if defined(__x86_64__)
// x2 both ways on the low-depth set, unrolled: neither other circuits, nor
// x3, nor rounds in passes, nor groups taking turns encrypted faster here
// (docs/performance.md, "Choosing the kernels" and "The fourth round").
const BlockKernel kSse2X2Kernel = KernelOf<TwoInputVectorRounds, X2<U32x4>>();
#else
// With eight registers the groups take turns (cipher/group_turns.h), two
// rounds a turn, four groups for encryption and two for decryption, the key
// words XORed from a broadcast table as memory operands
// (docs/performance.md, "The fourth round").
const BlockKernel kSse2EncryptTurns4DecryptTurns2Kernel =
    PairedTurnsKernelOf<VectorTurnRounds, U32x4, 4, 2, 2, 2>();
#endif

}  // namespace orv
