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
#include <type_traits>
#include <utility>

#include "cipher/sbox_circuits.h"
#include "cipher/sbox_circuits_low_depth.h"

namespace orv {

template <int N, typename W>
ORV_FORCE_INLINE constexpr W RotateLeft(W x) {
  static_assert(N > 0 && N < 32, "rotation count");
  if constexpr (N == 1 && !std::is_integral_v<W>) {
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

template <int K, typename W>
ORV_FORCE_INLINE void ApplySbox(W& x0, W& x1, W& x2, W& x3) {
  static_assert(K >= 0 && K < 8, "S-box number");
  if constexpr (K == 0) Sbox0(x0, x1, x2, x3);
  if constexpr (K == 1) Sbox1(x0, x1, x2, x3);
  if constexpr (K == 2) Sbox2(x0, x1, x2, x3);
  if constexpr (K == 3) Sbox3(x0, x1, x2, x3);
  if constexpr (K == 4) Sbox4(x0, x1, x2, x3);
  if constexpr (K == 5) Sbox5(x0, x1, x2, x3);
  if constexpr (K == 6) Sbox6(x0, x1, x2, x3);
  if constexpr (K == 7) Sbox7(x0, x1, x2, x3);
}

template <int K, typename W>
ORV_FORCE_INLINE void ApplyInverseSbox(W& x0, W& x1, W& x2, W& x3) {
  static_assert(K >= 0 && K < 8, "S-box number");
  if constexpr (K == 0) InverseSbox0(x0, x1, x2, x3);
  if constexpr (K == 1) InverseSbox1(x0, x1, x2, x3);
  if constexpr (K == 2) InverseSbox2(x0, x1, x2, x3);
  if constexpr (K == 3) InverseSbox3(x0, x1, x2, x3);
  if constexpr (K == 4) InverseSbox4(x0, x1, x2, x3);
  if constexpr (K == 5) InverseSbox5(x0, x1, x2, x3);
  if constexpr (K == 6) InverseSbox6(x0, x1, x2, x3);
  if constexpr (K == 7) InverseSbox7(x0, x1, x2, x3);
}

// The same S-boxes from circuits built for a short critical path rather than
// few gates: one block alone is latency-bound, many blocks side by side are
// bound by the number of operations.
template <int K, typename W>
ORV_FORCE_INLINE void ApplyLowDepthSbox(W& x0, W& x1, W& x2, W& x3) {
  static_assert(K >= 0 && K < 8, "S-box number");
  if constexpr (K == 0) LowDepthSbox0(x0, x1, x2, x3);
  if constexpr (K == 1) LowDepthSbox1(x0, x1, x2, x3);
  if constexpr (K == 2) LowDepthSbox2(x0, x1, x2, x3);
  if constexpr (K == 3) LowDepthSbox3(x0, x1, x2, x3);
  if constexpr (K == 4) LowDepthSbox4(x0, x1, x2, x3);
  if constexpr (K == 5) LowDepthSbox5(x0, x1, x2, x3);
  if constexpr (K == 6) LowDepthSbox6(x0, x1, x2, x3);
  if constexpr (K == 7) LowDepthSbox7(x0, x1, x2, x3);
}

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
// The single-block routine, which chains block after block in CBC, uses it.
template <typename W, typename K>
ORV_FORCE_INLINE void LinearTransformThenMixKey(W& x0, W& x1, W& x2, W& x3, const K* k) {
  x0 = RotateLeft<13>(x0);
  x2 = RotateLeft<3>(x2);
  x1 = x1 ^ x0 ^ x2;
  x3 = x3 ^ x2 ^ ShiftLeft<3>(x0);
  x1 = RotateLeft<1>(x1);
  x3 = RotateLeft<7>(x3);
  // x3 is ready last, so it joins last.
  const W y0 = RotateLeft<5>(((x0 ^ RotateLeft<32 - 5>(k[0])) ^ x1) ^ x3);
  const W y2 = RotateLeft<22>(((x2 ^ RotateLeft<32 - 22>(k[2])) ^ ShiftLeft<7>(x1)) ^ x3);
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

// Round R: key mixing with K(R), S-box, linear transformation (the last
// round mixes K32 instead). kForLatency suits one block on its own: the
// low-depth S-boxes, and the key mixing of round R + 1 folded into round
// R's linear transformation. Vector paths, bound by operation count, take
// the fewest gates and plain key mixing.
template <int R, bool kForLatency, typename W, typename K>
ORV_FORCE_INLINE void EncryptRound(W& x0, W& x1, W& x2, W& x3, const K* rk) {
  if (!kForLatency || R == 0) MixKey(x0, x1, x2, x3, rk + 4 * R);
  if constexpr (kForLatency) {
    ApplyLowDepthSbox<R % 8>(x0, x1, x2, x3);
  } else {
    ApplySbox<R % 8>(x0, x1, x2, x3);
  }
  if constexpr (R == 31) {
    MixKey(x0, x1, x2, x3, rk + 4 * 32);
  } else if constexpr (kForLatency) {
    LinearTransformThenMixKey(x0, x1, x2, x3, rk + 4 * (R + 1));
  } else {
    LinearTransform(x0, x1, x2, x3);
  }
}

// Undoes EncryptRound<R>.
template <int R, typename W, typename K>
ORV_FORCE_INLINE void DecryptRound(W& x0, W& x1, W& x2, W& x3, const K* rk) {
  if constexpr (R < 31) {
    InverseLinearTransform(x0, x1, x2, x3);
  } else {
    MixKey(x0, x1, x2, x3, rk + 4 * 32);
  }
  ApplyInverseSbox<R % 8>(x0, x1, x2, x3);
  MixKey(x0, x1, x2, x3, rk + 4 * R);
}

template <bool kForLatency, typename W, typename K, int... R>
ORV_FORCE_INLINE void EncryptRounds(W& x0, W& x1, W& x2, W& x3, const K* rk,
                                    std::integer_sequence<int, R...>) {
  (EncryptRound<R, kForLatency>(x0, x1, x2, x3, rk), ...);
}

template <typename W, typename K, int... I>
ORV_FORCE_INLINE void DecryptRounds(W& x0, W& x1, W& x2, W& x3, const K* rk,
                                    std::integer_sequence<int, I...>) {
  (DecryptRound<31 - I>(x0, x1, x2, x3, rk), ...);
}

// All 32 rounds on words already loaded; the fold expressions expand every
// round in place.
template <bool kForLatency = false, typename W, typename K>
ORV_FORCE_INLINE void EncryptWords(W& x0, W& x1, W& x2, W& x3, const K* rk) {
  EncryptRounds<kForLatency>(x0, x1, x2, x3, rk, std::make_integer_sequence<int, 32>{});
}

template <typename W, typename K>
ORV_FORCE_INLINE void DecryptWords(W& x0, W& x1, W& x2, W& x3, const K* rk) {
  DecryptRounds(x0, x1, x2, x3, rk, std::make_integer_sequence<int, 32>{});
}

}  // namespace orv

#endif  // ORV_CIPHER_BITSLICE_H
