// The AVX-512 kernels' own text, compiled for AVX2 instead: the compiler
// splits each 512-bit operation into two 256-bit ones, which valgrind runs.
// Same loops, same rounds, same loads and stores; only the instruction
// selection differs, and that part is audited in the object itself
// (tools/audit_ct_instructions.sh). Other record names keep both builds in
// one program; everything else in the text has internal linkage, and the
// build gives this source an instruction-set namespace of its own
// (ORV_ISA=avx512_on_avx2, tests/ct/CMakeLists.txt).
#include "cipher/block_runs.h"

namespace orv {
extern const BlockKernel kAvx512EmulatedX1Kernel;
extern const BlockKernel kAvx512EmulatedX2Kernel;
extern const BlockKernel kAvx512EmulatedX4Kernel;
}  // namespace orv

#define ORV_AVX512_X1_KERNEL kAvx512EmulatedX1Kernel
#define ORV_AVX512_X2_KERNEL kAvx512EmulatedX2Kernel
#define ORV_AVX512_X4_KERNEL kAvx512EmulatedX4Kernel
#include "cipher/kernels_avx512.cpp"
