// The vector canaries as AVX2 code (compiled with -mavx2): AVX2 has no mask
// registers, so the masked store takes its mask from a vector register.
#include "tests/ct/trace/canaries/canary.h"

#define ORV_CANARY_NAME(leak) canary_avx2_##leak
#define ORV_V "ymm"
#define ORV_VMOV "vmovdqu"
#define ORV_VBYTES 32
#define ORV_MASK_STORE             \
  "vpsrad $31, %%ymm0, %%ymm1\n\t" \
  "vpmaskmovd %%ymm0, %%ymm1, (%[o])\n\t"
#define ORV_MASK_CLOBBERS "xmm0", "xmm1", "memory"
#include "tests/ct/trace/canaries/canaries_vector.inc"
