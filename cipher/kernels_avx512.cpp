// Compiled with AVX-512F and AVX-512VL: 16 blocks per group, x4, x2 and x1
// (block_runs.cpp says which run where).
//
// Everything here but the kernel records has internal linkage, and what the
// shared headers instantiate lives in this source's instruction-set
// namespace (cipher/isa_namespace.h). The records are the only way in, and
// the caller reaches them only once CPUID allowed AVX-512; nothing compiled
// here can be picked by the linker for a caller elsewhere
// (tools/check_isa_symbols.sh holds the build to that).
//
// The constant-time check compiles this same text a second time for AVX2
// (tests/ct/avx512_kernel_emulated.cpp), under other record names, so that
// valgrind runs exactly these loops and rounds.
#ifndef ORV_ISA
#error "the build names each kernel source's instruction set (ORV_ISA, cipher/CMakeLists.txt)"
#endif
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cipher/bitslice.h"
#include "cipher/block_run_kernels.h"
#include "cipher/block_runs.h"
#include "cipher/generated/sbox_circuits_ternary.h"
#include "cipher/generated/sbox_circuits_ternary_shallow.h"
#include "cipher/lanes.h"

#if defined(__AVX512F__)
#include <immintrin.h>
#endif

// The 32-bit build's choices: x2 and x4 take turns (cipher/group_turns.h),
// on the fewest-gates set. The constant-time check's second copy of this
// text takes them on x86-64 too (tests/ct/avx512_turns_emulated.cpp), so
// that valgrind runs the turns' loops, loads and stores.
#if defined(__i386__) || defined(ORV_AVX512_AS_32_BIT)
#define ORV_AVX512_TURNS 1
#include "cipher/group_turns.h"
#endif

#ifndef ORV_AVX512_X1_KERNEL
#define ORV_AVX512_X1_KERNEL kAvx512X1Kernel
#define ORV_AVX512_X2_KERNEL kAvx512X2Kernel
#define ORV_AVX512_X4_KERNEL kAvx512X4Kernel
#endif

namespace orv {
inline namespace ORV_ISA {
namespace {

// The AVX-512 rounds: three-input circuits, one vpternlogd per gate
// (TernaryOps<U32x16>, cipher/lanes.h), the key mixed before each S-box
// layer; the circuit sets per direction.
template <typename EncryptCircuits, typename DecryptCircuits>
struct TernaryRounds {
  using Encrypt = EncryptCircuits;
  using Decrypt = DecryptCircuits;
  static constexpr bool kKeyInTransform = false;
  static constexpr bool kPreRotatedKeys = false;
};

#if !defined(ORV_AVX512_TURNS)
// 32 vector registers: the depth-2 set where the rounds wait on their own
// chains, that is x1 and x2 both ways and x4 encryption (whose linear
// transformation is the deeper one); x4 decryption, whose four groups fill
// the latency on their own, takes the fewest-gates set. x4 runs both
// directions in passes of one eight-round loop body: unrolled, a step is
// 26-29 KiB of code, which what runs between two short calls evicts from the
// instruction cache (docs/performance.md, "Choosing the kernels" and "The
// fourth round").
using X1Rounds = TernaryRounds<TernaryShallowCircuits, TernaryShallowCircuits>;
using X2Rounds = X1Rounds;
using X4Rounds =
    DecryptInPasses<EncryptInPasses<TernaryRounds<TernaryShallowCircuits, TernaryCircuits>>>;
#else
// The fewest-gates set holds at most seven values at once, which is what
// counts in 32-bit code (it spills); the rule there is the fewest live
// values, not the fewest instructions (docs/performance.md, "Choosing the
// kernels").
using X1Rounds = TernaryRounds<TernaryCircuits, TernaryCircuits>;
using X2Rounds = X1Rounds;
using X4Rounds = X1Rounds;
#endif

// The four blocks before those of `v`: `v` moved up by one block, its lowest
// block taken from the top of `before`.
ORV_FORCE_INLINE U32x16 PrecedingBlocks(U32x16 before, U32x16 v) {
#if defined(__AVX512F__)
  // One valignd. The zero-masking form: the unmasked intrinsic trips GCC 12's
  // maybe-uninitialized warning on its undefined pass-through operand.
  return reinterpret_cast<U32x16>(_mm512_maskz_alignr_epi32(static_cast<__mmask16>(0xFFFF),
                                                            reinterpret_cast<__m512i>(v),
                                                            reinterpret_cast<__m512i>(before), 12));
#else
  return __builtin_shufflevector(before, v, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                                 26, 27);
#endif
}

// A vector whose top block is `block` (the other lanes are not used).
ORV_FORCE_INLINE U32x16 BlockOnTop(const uint8_t* block) {
  const U32x4 b = LoadVector<U32x4>(block);
  return __builtin_shufflevector(b, b, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3);
}

ORV_FORCE_INLINE void StoreTopBlock(uint8_t* block, U32x16 v) {
  const U32x4 top = __builtin_shufflevector(v, v, 12, 13, 14, 15);
  StoreVector(block, top);
}

// CBC decryption on W, U32x16 or an interleave of it: the ciphertext
// vectors of a step stay in registers until its output is stored, each
// XORed with its own vector moved up one block; the block before the step
// comes from the previous step's last vector, so nothing is read back from
// `out` (which may be `in`). The work per step is fixed; only the public
// block count decides how many run.
template <typename P, typename W>
size_t CbcDecryptInRegisters(const uint8_t* in, uint8_t* out, size_t blocks, const uint32_t* rk,
                             uint8_t* chain) {
  constexpr int kGroups = kBlocksPerWord<W> / 16;
  constexpr int kVectors = 4 * kGroups;
  constexpr size_t kBlocks = kBlocksPerWord<W>;
  const size_t steps = blocks / kBlocks;
  if (steps == 0) return 0;
  U32x16 before = BlockOnTop(chain);
  for (size_t g = 0; g < steps; ++g, in += 16 * kBlocks, out += 16 * kBlocks) {
    U32x16 c[kVectors];
#pragma GCC unroll 16
    for (int j = 0; j < kVectors; ++j) c[j] = LoadVector<U32x16>(in + 64 * j);
    W x0, x1, x2, x3;
    LoadGroup(in, x0, x1, x2, x3);
    DecryptWords<P>(x0, x1, x2, x3, rk);
    UntransposeGroup(x0, x1, x2, x3);
    // Word vector i of group k is memory vector 4k + i once untransposed.
    U32x16 y[4][kGroups];
    std::memcpy(y[0], &x0, sizeof x0);
    std::memcpy(y[1], &x1, sizeof x1);
    std::memcpy(y[2], &x2, sizeof x2);
    std::memcpy(y[3], &x3, sizeof x3);
#pragma GCC unroll 16
    for (int j = 0; j < kVectors; ++j) {
      const U32x16 previous = PrecedingBlocks(j == 0 ? before : c[j - 1], c[j]);
      StoreVector(out + 64 * j, y[j % 4][j / 4] ^ previous);
    }
    before = c[kVectors - 1];
  }
  StoreTopBlock(chain, before);
  return steps * kBlocks;
}

template <typename P, typename W>
constexpr BlockKernel Avx512KernelOf() {
  return {EcbGroups<P, W, true>, EcbGroups<P, W, false>, CbcDecryptInRegisters<P, W>,
          kBlocksPerWord<W>,     kBlocksPerWord<W>,      P::kPreRotatedKeys};
}

}  // namespace
}  // namespace ORV_ISA

const BlockKernel ORV_AVX512_X1_KERNEL = Avx512KernelOf<X1Rounds, U32x16>();
#if defined(ORV_AVX512_TURNS)
// 32-bit x86 has eight vector registers, which x2 and x4 overflow inside
// the rounds: there the groups take turns instead (cipher/group_turns.h),
// two rounds a turn for encryption and four for decryption
// (docs/performance.md, "Choosing the kernels").
const BlockKernel ORV_AVX512_X2_KERNEL = TurnsKernelOf<X2Rounds, U32x16, 2, 2, 4>();
const BlockKernel ORV_AVX512_X4_KERNEL = TurnsKernelOf<X4Rounds, U32x16, 4, 2, 4>();
#else
const BlockKernel ORV_AVX512_X2_KERNEL = Avx512KernelOf<X2Rounds, X2<U32x16>>();
const BlockKernel ORV_AVX512_X4_KERNEL = Avx512KernelOf<X4Rounds, X4<U32x16>>();
#endif

}  // namespace orv
