// Compiled with AVX-512F and AVX-512VL: 16 blocks per 512-bit vector, in
// passes of one, two or four groups interleaved (block_runs.cpp says which
// run where, and why).
//
// Everything here but the kernel records has internal linkage. The records are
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

#if defined(__AVX512F__)
#include <immintrin.h>
#endif

#ifndef ORV_AVX512_KERNEL
#define ORV_AVX512_KERNEL kAvx512Kernel
#define ORV_AVX512_TWIN_KERNEL kAvx512TwinKernel
#define ORV_AVX512_QUAD_KERNEL kAvx512QuadKernel
#endif

namespace orv {

#if defined(__AVX512F__)
// One vpternlogd per three-input gate of the ternary circuits; the
// constant-time check's AVX2 copy runs the same gates through the generic
// expansion.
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
// three-input gates; another circuit set only needs to be named here.
// Measured on Zen 4-class EPYC, 1 MiB: with four groups interleaved the
// fewest-gates circuits run fastest both ways (ECB encryption ~3700 MB/s
// against ~3400 with the vector circuits and ~3350 with the low-depth
// ones); with only two groups the rounds were latency-bound and the
// low-depth circuits won, at ~2550 MB/s.
//
// The three-input circuits of cipher/sbox_circuits_ternary.h (one
// vpternlogd per gate through TernaryOps<U32x16> above) beat that fusion:
// ECB over 1 MiB with four groups, x86-64, encryption 3490 -> 3806 MB/s and
// decryption 4017 -> 4116; in the 32-bit DLL 1539 -> 1606 and (noisy
// there) about 1250-1400 -> 1419. The fewest-gates ternary set holds at
// most seven values at once, which is what counts with four groups (and in
// 32-bit code, spilling); the depth-2 set, faster with one or two groups,
// was no faster on x86-64 and 10-20% slower in the 32-bit DLL.
template <int K, typename W>
ORV_FORCE_INLINE void ForwardSbox(W& x0, W& x1, W& x2, W& x3) {
  ApplySbox<K, Circuits::kTernary>(x0, x1, x2, x3);
}

template <int K, typename W>
ORV_FORCE_INLINE void BackwardSbox(W& x0, W& x1, W& x2, W& x3) {
  ApplyInverseSbox<K, Circuits::kTernary>(x0, x1, x2, x3);
}

// ===== end of the swappable part =====

template <int R, typename W>
ORV_FORCE_INLINE void EncryptRound(W& x0, W& x1, W& x2, W& x3, const uint32_t* rk) {
  MixKey(x0, x1, x2, x3, rk + 4 * R);
  ForwardSbox<R % 8>(x0, x1, x2, x3);
  if constexpr (R == 31) {
    MixKey(x0, x1, x2, x3, rk + 4 * 32);
  } else {
    LinearTransform(x0, x1, x2, x3);
  }
}

template <int R, typename W>
ORV_FORCE_INLINE void DecryptRound(W& x0, W& x1, W& x2, W& x3, const uint32_t* rk) {
  if constexpr (R == 31) {
    MixKey(x0, x1, x2, x3, rk + 4 * 32);
  } else {
    InverseLinearTransform(x0, x1, x2, x3);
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

// Loops over passes of one or more groups of 16 blocks. W is U32x16 (one
// group) or a Twin of Twins of it (groups interleaved, so that the rounds'
// long dependency chains of one group overlap with the others'). The work
// per pass is fixed; only the public block count decides how many run.
template <typename W>
constexpr int kGroups = sizeof(W) / sizeof(U32x16);

template <typename W, bool kEncrypt>
size_t EcbPasses(const uint8_t* in, uint8_t* out, size_t blocks, const uint32_t* rk) {
  constexpr size_t kBlocks = 16 * kGroups<W>;
  const size_t passes = blocks / kBlocks;
  for (size_t g = 0; g < passes; ++g, in += 16 * kBlocks, out += 16 * kBlocks) {
    W x0, x1, x2, x3;
    LoadGroup(in, x0, x1, x2, x3);
    if constexpr (kEncrypt) {
      Encrypt(x0, x1, x2, x3, rk, kRounds);
    } else {
      Decrypt(x0, x1, x2, x3, rk, kRounds);
    }
    UntransposeGroup(x0, x1, x2, x3);
    StoreBlocks(out, x0, x1, x2, x3);
  }
  return passes * kBlocks;
}

// CBC decryption: the ciphertext vectors of a pass stay in registers until
// its output is stored, each XORed with its own vector moved up one block;
// the block before the pass comes from the previous pass's last vector, so
// nothing is read back from `out` (which may be `in`).
template <typename W>
size_t CbcPasses(const uint8_t* in, uint8_t* out, size_t blocks, const uint32_t* rk,
                 uint8_t* chain) {
  constexpr int kVectors = 4 * kGroups<W>;
  constexpr size_t kBlocks = 16 * kGroups<W>;
  const size_t passes = blocks / kBlocks;
  if (passes == 0) return 0;
  U32x16 before = BlockOnTop(chain);
  for (size_t g = 0; g < passes; ++g, in += 16 * kBlocks, out += 16 * kBlocks) {
    U32x16 c[kVectors];
#pragma GCC unroll 16
    for (int j = 0; j < kVectors; ++j) c[j] = LoadVector<U32x16>(in + 64 * j);
    W x0, x1, x2, x3;
    LoadGroup(in, x0, x1, x2, x3);
    Decrypt(x0, x1, x2, x3, rk, kRounds);
    UntransposeGroup(x0, x1, x2, x3);
    // Word vector i of group k is memory vector 4k + i once untransposed.
    U32x16 y[4][kGroups<W>];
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
  return passes * kBlocks;
}

using One = U32x16;
using Two = Twin<U32x16>;
using Four = Twin<Twin<U32x16>>;

}  // namespace

const BlockKernel ORV_AVX512_KERNEL = {EcbPasses<One, true>, EcbPasses<One, false>, CbcPasses<One>};
const BlockKernel ORV_AVX512_TWIN_KERNEL = {EcbPasses<Two, true>, EcbPasses<Two, false>,
                                            CbcPasses<Two>};
const BlockKernel ORV_AVX512_QUAD_KERNEL = {EcbPasses<Four, true>, EcbPasses<Four, false>,
                                            CbcPasses<Four>};

}  // namespace orv
