// Compiled with AVX-512F and AVX-512VL: 16 blocks per 512-bit vector, and
// on x86-64, whose 32 vector registers hold two groups' state and their
// temporaries, two groups interleaved.
//
// Everything below the kernel records has internal linkage. The records are
// the only way in, and the caller reaches them only once CPUID allowed
// AVX-512; nothing compiled here can be picked by the linker for a caller
// elsewhere (tools/check_isa_symbols.sh holds the build to that).
//
// The constant-time check compiles this same text a second time for AVX2
// (tests/ct/avx512_kernel_emulated.cpp), under other record names, so that
// valgrind runs exactly these loops and rounds.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cipher/bitslice.h"
#include "cipher/block_runs.h"
#include "cipher/lanes.h"
#include "cipher/serpent.h"

#if defined(__AVX512F__)
#include <immintrin.h>
#endif

#ifndef ORV_AVX512_KERNEL
#define ORV_AVX512_KERNEL kAvx512Kernel
#define ORV_AVX512_TWIN_KERNEL kAvx512TwinKernel
#endif

namespace orv {

// Rotations are one vprold; the shift form also compiles where AVX-512 is
// off (the constant-time check's copy of this text).
template <>
struct HasNativeRotate<U32x16> : std::true_type {};

#if defined(__AVX512F__)
template <>
struct TernaryOps<U32x16> {
  template <uint8_t kTable>
  static ORV_FORCE_INLINE U32x16 Apply(U32x16 a, U32x16 b, U32x16 c) {
    return reinterpret_cast<U32x16>(
        _mm512_ternarylogic_epi32(reinterpret_cast<__m512i>(a), reinterpret_cast<__m512i>(b),
                                  reinterpret_cast<__m512i>(c), kTable));
  }
};
#endif

namespace {

// ===== What the AVX-512 rounds are made of: the one place to swap them. =====
// The compiler fuses two- and three-operand chains of &, |, ^ and ~ into
// vpternlogd on its own, so the existing circuits already run as
// three-input gates; another circuit set only needs to be named here. Once
// fused, depth counts more than gates: measured on Zen 4 with two groups
// interleaved, the low-depth circuits ran ECB encryption about 12% and
// decryption about 12% faster than the fewest-gates and vector circuits.
//
// Encryption takes the depth-2 ternary circuits (one vpternlogd per gate
// through TernaryOps<U32x16> above; the constant-time check's AVX2 copy
// runs the same gates expanded into &, |, ^, ~). Measured here, ECB over
// 1 MiB: one group 1403 -> 1624 MB/s, two 2578 -> 2717 against the fused
// low-depth circuits. Decryption on x86-64 keeps the fused low-depth
// circuits: the depth-2 ternary ones ran 6% (one group) and 4% (two)
// slower, since their first-level gates all read the four inputs, which then
// cost a register copy each, and the key mixing after them fuses into
// nothing. With the eight vector registers of 32-bit x86 the low-depth
// circuits spill and the ternary ones do not: 1463 -> 1781 MB/s there.
template <int K, typename W>
ORV_FORCE_INLINE void ForwardSbox(W& x0, W& x1, W& x2, W& x3) {
  ApplySbox<K, Circuits::kTernaryShallow>(x0, x1, x2, x3);
}

#if defined(__x86_64__)
constexpr Circuits kBackwardCircuits = Circuits::kLowDepth;
#else
constexpr Circuits kBackwardCircuits = Circuits::kTernaryShallow;
#endif

template <int K, typename W>
ORV_FORCE_INLINE void BackwardSbox(W& x0, W& x1, W& x2, W& x3) {
  ApplyInverseSbox<K, kBackwardCircuits>(x0, x1, x2, x3);
}

// Written as shifts so that this text also compiles where AVX-512 is off;
// with it on, every rotation by a constant becomes one vprold (unlike the
// x + x form the shared round code uses for narrower vectors).
template <int N, typename W>
ORV_FORCE_INLINE W Rotl(W x) {
  static_assert(N > 0 && N < 32, "rotation count");
  return (x << N) | (x >> (32 - N));
}

template <typename W>
ORV_FORCE_INLINE void Backward(W& x0, W& x1, W& x2, W& x3) {
  x2 = Rotl<32 - 22>(x2);
  x0 = Rotl<32 - 5>(x0);
  x2 = x2 ^ x3 ^ (x1 << 7);
  x0 = x0 ^ x1 ^ x3;
  x3 = Rotl<32 - 7>(x3);
  x1 = Rotl<32 - 1>(x1);
  x3 = x3 ^ x2 ^ (x0 << 3);
  x1 = x1 ^ x0 ^ x2;
  x2 = Rotl<32 - 3>(x2);
  x0 = Rotl<32 - 13>(x0);
}
// ===== end of the swappable part =====

// rk as PrepareRotatedKeys leaves it: the key of round R + 1 is mixed into
// round R's linear transformation before its last rotations (bitslice.h),
// one step off the critical path; one group 1624 -> 1730 MB/s, two
// 2717 -> 2915.
template <int R, typename W>
ORV_FORCE_INLINE void EncryptRound(W& x0, W& x1, W& x2, W& x3, const uint32_t* rk) {
  if constexpr (R == 0) MixKey(x0, x1, x2, x3, rk);
  ForwardSbox<R % 8>(x0, x1, x2, x3);
  if constexpr (R == 31) {
    MixKey(x0, x1, x2, x3, rk + 4 * 32);
  } else {
    LinearTransformThenMixKey<true>(x0, x1, x2, x3, rk + 4 * (R + 1));
  }
}

template <int R, typename W>
ORV_FORCE_INLINE void DecryptRound(W& x0, W& x1, W& x2, W& x3, const uint32_t* rk) {
  if constexpr (R == 31) {
    MixKey(x0, x1, x2, x3, rk + 4 * 32);
  } else {
    Backward(x0, x1, x2, x3);
  }
  BackwardSbox<R % 8>(x0, x1, x2, x3);
  MixKey(x0, x1, x2, x3, rk + 4 * R);
}

template <typename W, int... R>
ORV_FORCE_INLINE void Encrypt(W& x0, W& x1, W& x2, W& x3, const uint32_t* rk,
                              std::integer_sequence<int, R...>) {
  (EncryptRound<R>(x0, x1, x2, x3, rk), ...);
}

template <typename W, int... I>
ORV_FORCE_INLINE void Decrypt(W& x0, W& x1, W& x2, W& x3, const uint32_t* rk,
                              std::integer_sequence<int, I...>) {
  (DecryptRound<31 - I>(x0, x1, x2, x3, rk), ...);
}

constexpr auto kRounds = std::make_integer_sequence<int, 32>{};

// The four blocks before those of `v`: `v` moved up by one block, its lowest
// block taken from the top of `before`.
ORV_FORCE_INLINE U32x16 PrecedingBlocks(U32x16 before, U32x16 v) {
#if defined(__AVX512F__)
  // One valignd. The intrinsic's unmasked form trips GCC 12's
  // maybe-uninitialized warning on its undefined pass-through operand.
  using I32x16 = int32_t __attribute__((vector_size(64)));
  return reinterpret_cast<U32x16>(
      __builtin_ia32_alignd512_mask(reinterpret_cast<I32x16>(v), reinterpret_cast<I32x16>(before),
                                    12, I32x16{}, static_cast<__mmask16>(0xFFFF)));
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

// Loops over whole groups, one group (16 blocks) or two (32) per pass. The
// work per pass is fixed; only the public block count decides how many
// passes run.
// The rounds over `passes` (at least one) passes of one group (16 blocks)
// or two (32).
template <typename V, bool kEncrypt>
void EcbPasses(const uint8_t* in, uint8_t* out, size_t passes, const uint32_t* rk) {
  constexpr size_t kBytes = 4 * sizeof(V);
  do {
    V x0, x1, x2, x3;
    LoadGroup(in, x0, x1, x2, x3);
    if constexpr (kEncrypt) {
      Encrypt(x0, x1, x2, x3, rk, kRounds);
    } else {
      Decrypt(x0, x1, x2, x3, rk, kRounds);
    }
    UntransposeGroup(x0, x1, x2, x3);
    StoreBlocks(out, x0, x1, x2, x3);
    in += kBytes, out += kBytes;
  } while (--passes != 0);
}

// Encryption reads its keys pre-rotated, prepared once per call and wiped
// after. Only the public block count decides anything here.
template <typename V, bool kEncrypt>
size_t Ecb(const uint8_t* in, uint8_t* out, size_t blocks, const uint32_t* rk) {
  constexpr size_t kBlocks = sizeof(V) / 4;
  const size_t passes = blocks / kBlocks;
  if (passes == 0) return 0;
  if constexpr (kEncrypt) {
    PreRotatedKeys keys;
    PrepareRotatedKeys(rk, &keys);
    EcbPasses<V, true>(in, out, passes, keys.words);
    SecureWipe(&keys, sizeof keys);
  } else {
    EcbPasses<V, false>(in, out, passes, rk);
  }
  return passes * kBlocks;
}

size_t CbcOne(const uint8_t* in, uint8_t* out, size_t blocks, const uint32_t* rk, uint8_t* chain) {
  const size_t groups = blocks / 16;
  if (groups == 0) return 0;
  U32x16 before = BlockOnTop(chain);
  for (size_t g = 0; g < groups; ++g, in += 256, out += 256) {
    U32x16 c0, c1, c2, c3;
    LoadBlocks(in, c0, c1, c2, c3);
    U32x16 x0 = c0, x1 = c1, x2 = c2, x3 = c3;
    Transpose(x0, x1, x2, x3);
    Decrypt(x0, x1, x2, x3, rk, kRounds);
    UntransposeGroup(x0, x1, x2, x3);
    StoreBlocks(out, x0 ^ PrecedingBlocks(before, c0), x1 ^ PrecedingBlocks(c0, c1),
                x2 ^ PrecedingBlocks(c1, c2), x3 ^ PrecedingBlocks(c2, c3));
    before = c3;
  }
  StoreTopBlock(chain, before);
  return groups * 16;
}

#if ORV_INTERLEAVED_KERNELS
size_t CbcTwin(const uint8_t* in, uint8_t* out, size_t blocks, const uint32_t* rk, uint8_t* chain) {
  const size_t pairs = blocks / 32;
  if (pairs == 0) return 0;
  U32x16 before = BlockOnTop(chain);
  for (size_t g = 0; g < pairs; ++g, in += 512, out += 512) {
    Twin<U32x16> c0, c1, c2, c3;
    LoadBlocks(in, c0, c1, c2, c3);
    Twin<U32x16> x0 = c0, x1 = c1, x2 = c2, x3 = c3;
    Transpose(x0.a, x1.a, x2.a, x3.a);
    Transpose(x0.b, x1.b, x2.b, x3.b);
    Decrypt(x0, x1, x2, x3, rk, kRounds);
    UntransposeGroup(x0, x1, x2, x3);
    const Twin<U32x16> p0 = {PrecedingBlocks(before, c0.a), PrecedingBlocks(c3.a, c0.b)};
    const Twin<U32x16> p1 = {PrecedingBlocks(c0.a, c1.a), PrecedingBlocks(c0.b, c1.b)};
    const Twin<U32x16> p2 = {PrecedingBlocks(c1.a, c2.a), PrecedingBlocks(c1.b, c2.b)};
    const Twin<U32x16> p3 = {PrecedingBlocks(c2.a, c3.a), PrecedingBlocks(c2.b, c3.b)};
    StoreBlocks(out, x0 ^ p0, x1 ^ p1, x2 ^ p2, x3 ^ p3);
    before = c3.b;
  }
  StoreTopBlock(chain, before);
  return pairs * 32;
}
#endif

}  // namespace

const BlockKernel ORV_AVX512_KERNEL = {Ecb<U32x16, true>, Ecb<U32x16, false>, CbcOne};

#if ORV_INTERLEAVED_KERNELS
const BlockKernel ORV_AVX512_TWIN_KERNEL = {Ecb<Twin<U32x16>, true>, Ecb<Twin<U32x16>, false>,
                                            CbcTwin};
#endif

}  // namespace orv
