// Compiled with AVX2 enabled: 8 blocks per group, x2 and x1.
#ifndef ORV_ISA
#error "the build names each kernel source's instruction set (ORV_ISA, cipher/CMakeLists.txt)"
#endif
#include "cipher/block_run_kernels.h"
#include "cipher/block_runs.h"

namespace orv {

const BlockKernel kAvx2X1Kernel = KernelOf<TwoInputVectorRounds, U32x8>();
const BlockKernel kAvx2X2Kernel = KernelOf<TwoInputVectorRounds, X2<U32x8>>();

}  // namespace orv
