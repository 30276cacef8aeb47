// The vector canaries as AVX-512 code (compiled with -mavx512f -mavx512vl
// -mavx512dq): the mask of the masked store lives in a mask register.
#include "tests/ct/trace/canaries/canary.h"

#define ORV_CANARY_NAME(leak) canary_avx512_##leak
#define ORV_V "zmm"
#define ORV_VMOV "vmovdqu32"
#define ORV_VBYTES 64
#define ORV_MASK_STORE        \
  "vpmovd2m %%zmm0, %%k1\n\t" \
  "vmovdqu32 %%zmm0, (%[o])%{%%k1%}\n\t"
#define ORV_MASK_CLOBBERS "xmm0", "k1", "memory"
#include "tests/ct/trace/canaries/canaries_vector.inc"
