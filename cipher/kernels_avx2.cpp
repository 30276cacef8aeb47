// Compiled with AVX2 enabled: 8 blocks per group; x2 (on x86-64 x3 for
// encryption) and x1.
#ifndef ORV_ISA
#error "the build names each kernel source's instruction set (ORV_ISA, cipher/CMakeLists.txt)"
#endif
#include "cipher/block_run_kernels.h"
#include "cipher/block_runs.h"

namespace orv {

const BlockKernel kAvx2X1Kernel = KernelOf<TwoInputVectorRounds, U32x8>();
// Encryption's rounds are the deeper ones: on x86-64 its sixteen registers
// hold enough of a third group to fill the latency, with the mixed forward
// circuits (fewer instructions) and rounds 1-24 in passes (half the code);
// 32-bit code, with half the registers, encrypts x2 with the mixed
// circuits, unrolled. Decryption stays x2 on both. The measurements:
// docs/performance.md, "Choosing the kernels".
#if defined(__x86_64__)
const BlockKernel kAvx2EncryptX3DecryptX2Kernel =
    PairedKernelOf<EncryptInPasses<MixedTwoInputRounds>, X3<U32x8>, X2<U32x8>>();
#else
const BlockKernel kAvx2X2Kernel = KernelOf<MixedTwoInputRounds, X2<U32x8>>();
#endif

}  // namespace orv
