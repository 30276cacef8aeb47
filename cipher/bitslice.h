// The pieces of a Serpent round in bitslice form, written once and generic
// over the word type W: uint32_t for one block, or a vector of 32-bit lanes
// holding the same word of several blocks. A word type provides &, |, ^, ~,
// shifts of every lane by a constant, and ^ with a uint32_t that applies
// the value to every lane (as the compiler's vector types do), which is how
// a round-key word meets all the blocks at once.
//
// Everything here is straight-line code: the round number is a template
// argument, so each S-box is fixed at compile time and no data or key value
// ever decides a branch or an address.
#ifndef ORV_CIPHER_BITSLICE_H
#define ORV_CIPHER_BITSLICE_H

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "cipher/sbox_circuits.h"
#include "cipher/sbox_circuits_low_depth.h"
#include "cipher/sbox_circuits_ternary.h"
#include "cipher/sbox_circuits_ternary_shallow.h"
#include "cipher/sbox_circuits_vector.h"

namespace orv {

// Word types with a native rotate instruction (vprold on the 512-bit
// vectors, declared in lanes.h): the shift form below becomes that one
// instruction, which x + x would only hide.
template <typename W>
inline constexpr bool kHasNativeRotate = false;

template <int N, typename W>
ORV_FORCE_INLINE constexpr W RotateLeft(W x) {
  static_assert(N > 0 && N < 32, "rotation count");
  if constexpr (N == 1 && !std::is_integral_v<W> && !kHasNativeRotate<W>) {
    // Vector units shift on fewer ports than they add, and shifts are what
    // the rounds are short of; x + x is x << 1.
    return (x + x) | (x >> 31);
  } else {
    return (x << N) | (x >> (32 - N));
  }
}

template <int N, typename W>
ORV_FORCE_INLINE W ShiftLeft(W x) {
  return x << N;
}

// Which generated circuits compute an S-box layer. The fewest gates suit
// scalar work off the critical path (the key schedule); the low-depth ones
// latency-bound rounds; the vector ones count an AND with a complemented
// operand as one instruction; the ternary ones are made of three-input
// gates, one instruction each where the word type has them natively.
enum class Circuits { kFewestGates, kLowDepth, kVector, kTernary, kTernaryShallow };

#define ORV_APPLY_NUMBERED(PREFIX)                 \
  if constexpr (K == 0) PREFIX##0(x0, x1, x2, x3); \
  if constexpr (K == 1) PREFIX##1(x0, x1, x2, x3); \
  if constexpr (K == 2) PREFIX##2(x0, x1, x2, x3); \
  if constexpr (K == 3) PREFIX##3(x0, x1, x2, x3); \
  if constexpr (K == 4) PREFIX##4(x0, x1, x2, x3); \
  if constexpr (K == 5) PREFIX##5(x0, x1, x2, x3); \
  if constexpr (K == 6) PREFIX##6(x0, x1, x2, x3); \
  if constexpr (K == 7) PREFIX##7(x0, x1, x2, x3);

template <int K, Circuits C = Circuits::kFewestGates, typename W>
ORV_FORCE_INLINE void ApplySbox(W& x0, W& x1, W& x2, W& x3) {
  static_assert(K >= 0 && K < 8, "S-box number");
  if constexpr (C == Circuits::kFewestGates) {
    ORV_APPLY_NUMBERED(Sbox)
  } else if constexpr (C == Circuits::kLowDepth) {
    ORV_APPLY_NUMBERED(LowDepthSbox)
  } else if constexpr (C == Circuits::kTernary) {
    ORV_APPLY_NUMBERED(TernarySbox)
  } else if constexpr (C == Circuits::kTernaryShallow) {
    ORV_APPLY_NUMBERED(TernaryShallowSbox)
  } else {
    ORV_APPLY_NUMBERED(VectorSbox)
  }
}

template <int K, Circuits C = Circuits::kFewestGates, typename W>
ORV_FORCE_INLINE void ApplyInverseSbox(W& x0, W& x1, W& x2, W& x3) {
  static_assert(K >= 0 && K < 8, "S-box number");
  if constexpr (C == Circuits::kFewestGates) {
    ORV_APPLY_NUMBERED(InverseSbox)
  } else if constexpr (C == Circuits::kLowDepth) {
    ORV_APPLY_NUMBERED(LowDepthInverseSbox)
  } else if constexpr (C == Circuits::kTernary) {
    ORV_APPLY_NUMBERED(TernaryInverseSbox)
  } else if constexpr (C == Circuits::kTernaryShallow) {
    ORV_APPLY_NUMBERED(TernaryShallowInverseSbox)
  } else {
    ORV_APPLY_NUMBERED(VectorInverseSbox)
  }
}

#undef ORV_APPLY_NUMBERED

template <typename W>
ORV_FORCE_INLINE void LinearTransform(W& x0, W& x1, W& x2, W& x3) {
  x0 = RotateLeft<13>(x0);
  x2 = RotateLeft<3>(x2);
  x1 = x1 ^ x0 ^ x2;
  x3 = x3 ^ x2 ^ ShiftLeft<3>(x0);
  x1 = RotateLeft<1>(x1);
  x3 = RotateLeft<7>(x3);
  x0 = x0 ^ x1 ^ x3;
  x2 = x2 ^ x3 ^ ShiftLeft<7>(x1);
  x0 = RotateLeft<5>(x0);
  x2 = RotateLeft<22>(x2);
}

template <typename W>
ORV_FORCE_INLINE void InverseLinearTransform(W& x0, W& x1, W& x2, W& x3) {
  x2 = RotateLeft<32 - 22>(x2);
  x0 = RotateLeft<32 - 5>(x0);
  x2 = x2 ^ x3 ^ ShiftLeft<7>(x1);
  x0 = x0 ^ x1 ^ x3;
  x3 = RotateLeft<32 - 7>(x3);
  x1 = RotateLeft<32 - 1>(x1);
  x3 = x3 ^ x2 ^ ShiftLeft<3>(x0);
  x1 = x1 ^ x0 ^ x2;
  x2 = RotateLeft<32 - 3>(x2);
  x0 = RotateLeft<32 - 13>(x0);
}

// LinearTransform followed by MixKey with the next round key, arranged for
// latency: rotating a key word the other way first lets it meet x0 and x2
// before their last rotation, off the critical path, since
// RotateLeft<n>(a) ^ k == RotateLeft<n>(a ^ RotateLeft<32 - n>(k)).
// Every encryption path uses it. kPreRotated: k[0] and k[2] come rotated
// already (PreRotatedKeys), so that vector paths broadcast them straight from
// memory instead of rotating a scalar and moving it into a vector register
// in every round.
template <bool kPreRotated = false, typename W, typename K>
ORV_FORCE_INLINE void LinearTransformThenMixKey(W& x0, W& x1, W& x2, W& x3, const K* k) {
  x0 = RotateLeft<13>(x0);
  x2 = RotateLeft<3>(x2);
  x1 = x1 ^ x0 ^ x2;
  x3 = x3 ^ x2 ^ ShiftLeft<3>(x0);
  x1 = RotateLeft<1>(x1);
  x3 = RotateLeft<7>(x3);
  // x3 is ready last, so it joins last.
  const K k0 = kPreRotated ? k[0] : RotateLeft<32 - 5>(k[0]);
  const K k2 = kPreRotated ? k[2] : RotateLeft<32 - 22>(k[2]);
  const W y0 = RotateLeft<5>(((x0 ^ k0) ^ x1) ^ x3);
  const W y2 = RotateLeft<22>(((x2 ^ k2) ^ ShiftLeft<7>(x1)) ^ x3);
  x1 = x1 ^ k[1];
  x3 = x3 ^ k[3];
  x0 = y0;
  x2 = y2;
}

template <typename W, typename K>
ORV_FORCE_INLINE void MixKey(W& x0, W& x1, W& x2, W& x3, const K* k) {
  x0 = x0 ^ k[0];
  x1 = x1 ^ k[1];
  x2 = x2 ^ k[2];
  x3 = x3 ^ k[3];
}

// How a path runs its rounds. kOneBlock is one block on its own; kManyBlocks
// is several blocks per vector word. Both are bound by latency more than by
// instruction count (one group of vector words keeps four ALUs only partly
// busy, and even two interleaved groups wait on each other's chains), and
// encryption more so: the forward linear transformation is about ten steps
// deep from its first inputs, the inverse, which rotates its inputs side by
// side, about six. So encryption mixes the key of round R + 1 into round R's
// linear transformation, and takes the low-depth circuits on every path
// without three-input logic; measured on SSE2 and AVX2, one group and two,
// they encrypt 3-10% faster there than the fewest-gates circuits and more
// than the vector ones. Decryption there takes the vector circuits, which
// count an AND with a complemented operand as one instruction. The AVX-512
// kernels (kernels_avx512.cpp) name their own circuits, the ternary ones
// among them.
enum class RoundStyle { kOneBlock, kManyBlocks };

template <RoundStyle S>
constexpr Circuits kEncryptCircuits = Circuits::kLowDepth;

template <RoundStyle S>
constexpr Circuits kDecryptCircuits =
    S == RoundStyle::kOneBlock ? Circuits::kLowDepth : Circuits::kVector;

// Round R: key mixing with K(R) (folded into round R - 1's linear
// transformation from R = 1 on), S-box, linear transformation; the last
// round mixes K32 instead of the linear transformation.
template <int R, RoundStyle S, bool kPreRotated, typename W, typename K>
ORV_FORCE_INLINE void EncryptRound(W& x0, W& x1, W& x2, W& x3, const K* rk) {
  if constexpr (R == 0) MixKey(x0, x1, x2, x3, rk);
  ApplySbox<R % 8, kEncryptCircuits<S>>(x0, x1, x2, x3);
  if constexpr (R == 31) {
    MixKey(x0, x1, x2, x3, rk + 4 * 32);
  } else {
    LinearTransformThenMixKey<kPreRotated>(x0, x1, x2, x3, rk + 4 * (R + 1));
  }
}

// Undoes EncryptRound<R>.
template <int R, RoundStyle S, typename W, typename K>
ORV_FORCE_INLINE void DecryptRound(W& x0, W& x1, W& x2, W& x3, const K* rk) {
  if constexpr (R < 31) {
    InverseLinearTransform(x0, x1, x2, x3);
  } else {
    MixKey(x0, x1, x2, x3, rk + 4 * 32);
  }
  ApplyInverseSbox<R % 8, kDecryptCircuits<S>>(x0, x1, x2, x3);
  MixKey(x0, x1, x2, x3, rk + 4 * R);
}

template <RoundStyle S, bool kPreRotated, typename W, typename K, int... R>
ORV_FORCE_INLINE void EncryptRounds(W& x0, W& x1, W& x2, W& x3, const K* rk,
                                    std::integer_sequence<int, R...>) {
  (EncryptRound<R, S, kPreRotated>(x0, x1, x2, x3, rk), ...);
}

template <RoundStyle S, typename W, typename K, int... I>
ORV_FORCE_INLINE void DecryptRounds(W& x0, W& x1, W& x2, W& x3, const K* rk,
                                    std::integer_sequence<int, I...>) {
  (DecryptRound<31 - I, S>(x0, x1, x2, x3, rk), ...);
}

// All 32 rounds on words already loaded; the fold expressions expand every
// round in place.
template <RoundStyle S, typename W, typename K>
ORV_FORCE_INLINE void EncryptWords(W& x0, W& x1, W& x2, W& x3, const K* rk) {
  EncryptRounds<S, false>(x0, x1, x2, x3, rk, std::make_integer_sequence<int, 32>{});
}

// The round keys K0..K32 with the words LinearTransformThenMixKey rotates
// (words 0 and 2 of K1..K31) rotated once in advance. A multi-block run
// prepares them once per call and wipes them after.
struct PreRotatedKeys {
  uint32_t words[4 * 33];
};

// Straight-line code, so that the kernels' audited machine code has no loop
// of its own here.
template <int... R>
ORV_FORCE_INLINE void RotateRoundKeys(const uint32_t* rk, PreRotatedKeys* out,
                                      std::integer_sequence<int, R...>) {
  ((out->words[4 * R + 4] = RotateLeft<32 - 5>(rk[4 * R + 4]),
    out->words[4 * R + 6] = RotateLeft<32 - 22>(rk[4 * R + 6])),
   ...);
}

ORV_FORCE_INLINE void PrepareRotatedKeys(const uint32_t* rk, PreRotatedKeys* out) {
  std::memcpy(out->words, rk, sizeof out->words);
  RotateRoundKeys(rk, out, std::make_integer_sequence<int, 31>{});  // K1..K31
}

template <RoundStyle S, typename W>
ORV_FORCE_INLINE void EncryptWords(W& x0, W& x1, W& x2, W& x3, const PreRotatedKeys& keys) {
  EncryptRounds<S, true>(x0, x1, x2, x3, keys.words, std::make_integer_sequence<int, 32>{});
}

template <RoundStyle S, typename W, typename K>
ORV_FORCE_INLINE void DecryptWords(W& x0, W& x1, W& x2, W& x3, const K* rk) {
  DecryptRounds<S>(x0, x1, x2, x3, rk, std::make_integer_sequence<int, 32>{});
}

}  // namespace orv

#endif  // ORV_CIPHER_BITSLICE_H
