// The AVX-512 kernels' text once more for AVX2, with the 32-bit build's
// choices (ORV_AVX512_AS_32_BIT): x2 and x4 as groups taking turns
// through memory (cipher/group_turns.h), on the fewest-gates circuits. The
// DLL ships that code; without this copy valgrind would never run it, and
// a machine without AVX-512 would check it only statically. Same loops,
// turns, loads and stores; only the instruction selection differs (see
// avx512_kernel_emulated.cpp).
#include "cipher/block_runs.h"

namespace orv {
extern const BlockKernel kAvx512TurnsEmulatedX1Kernel;
extern const BlockKernel kAvx512TurnsEmulatedX2Kernel;
extern const BlockKernel kAvx512TurnsEmulatedX4Kernel;
}  // namespace orv

#define ORV_AVX512_AS_32_BIT
#define ORV_AVX512_X1_KERNEL kAvx512TurnsEmulatedX1Kernel
#define ORV_AVX512_X2_KERNEL kAvx512TurnsEmulatedX2Kernel
#define ORV_AVX512_X4_KERNEL kAvx512TurnsEmulatedX4Kernel
#include "cipher/kernels_avx512.cpp"
