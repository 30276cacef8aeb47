// Compiled with SSE2 enabled: 4 blocks per group, x2 and x1.
#ifndef ORV_ISA
#error "the build names each kernel source's instruction set (ORV_ISA, cipher/CMakeLists.txt)"
#endif
#include "cipher/block_run_kernels.h"
#include "cipher/block_runs.h"

namespace orv {

const BlockKernel kSse2X1Kernel = KernelOf<TwoInputVectorRounds, U32x4>();
// x2 both ways. In 32-bit code, which spills, encryption takes the mixed
// forward circuits (fewer instructions); x86-64 keeps the low-depth set,
// unrolled (docs/performance.md, "Choosing the kernels").
#if defined(__x86_64__)
const BlockKernel kSse2X2Kernel = KernelOf<TwoInputVectorRounds, X2<U32x4>>();
#else
const BlockKernel kSse2X2Kernel = KernelOf<MixedTwoInputRounds, X2<U32x4>>();
#endif

}  // namespace orv
