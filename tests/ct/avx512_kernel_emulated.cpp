// The AVX-512 kernels' own text, compiled for AVX2 instead: the compiler
// splits each 512-bit operation into two 256-bit ones, which valgrind runs.
// Same loops, same rounds, same loads and stores; only the instruction
// selection differs, and that part is audited in the object itself
// (tools/audit_ct_instructions.sh). Other record names keep both builds in
// one program; everything else in the text has internal linkage.
#include "cipher/block_runs.h"

namespace orv {
extern const BlockKernel kAvx512EmulatedKernel;
extern const BlockKernel kAvx512EmulatedTwinKernel;
extern const BlockKernel kAvx512EmulatedQuadKernel;
}  // namespace orv

#define ORV_AVX512_KERNEL kAvx512EmulatedKernel
#define ORV_AVX512_TWIN_KERNEL kAvx512EmulatedTwinKernel
#define ORV_AVX512_QUAD_KERNEL kAvx512EmulatedQuadKernel
#include "cipher/kernels_avx512.cpp"
