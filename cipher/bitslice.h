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

#include "cipher/isa_namespace.h"

namespace orv {
inline namespace ORV_ISA {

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
ORV_FORCE_INLINE constexpr W ShiftLeft(W x) {
  return x << N;
}

template <typename W>
ORV_FORCE_INLINE constexpr void LinearTransform(W& x0, W& x1, W& x2, W& x3) {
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
// kPreRotated: k[0] and k[2] come rotated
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

// A path's rounds are named by a policy, a type with
//   Encrypt, Decrypt    the circuit sets of the S-box layers (the types the
//                       generated headers define, with Sbox<K> and
//                       InverseSbox<K>);
//   kKeyInTransform     encryption mixes the key of round R + 1 into round
//                       R's linear transformation (LinearTransformThenMixKey)
//                       instead of before round R + 1's S-boxes;
//   kPreRotatedKeys     with kKeyInTransform: the key words come rotated
//                       already (PreRotatedKeys, below).
// Each path's policy sits with its kernels and says why it chose so.
//
// Round R: key mixing with K(R), S-box, linear transformation; the last
// round mixes K32 instead of the linear transformation.
template <int R, typename P, typename W, typename K>
ORV_FORCE_INLINE void EncryptRound(W& x0, W& x1, W& x2, W& x3, const K* rk) {
  static_assert(P::kKeyInTransform || !P::kPreRotatedKeys,
                "pre-rotated keys need the fused mixing");
  if constexpr (R == 0 || !P::kKeyInTransform) MixKey(x0, x1, x2, x3, rk + 4 * R);
  P::Encrypt::template Sbox<R % 8>(x0, x1, x2, x3);
  if constexpr (R == 31) {
    MixKey(x0, x1, x2, x3, rk + 4 * 32);
  } else if constexpr (P::kKeyInTransform) {
    LinearTransformThenMixKey<P::kPreRotatedKeys>(x0, x1, x2, x3, rk + 4 * (R + 1));
  } else {
    LinearTransform(x0, x1, x2, x3);
  }
}

// Undoes EncryptRound<R>.
template <int R, typename P, typename W, typename K>
ORV_FORCE_INLINE void DecryptRound(W& x0, W& x1, W& x2, W& x3, const K* rk) {
  if constexpr (R < 31) {
    InverseLinearTransform(x0, x1, x2, x3);
  } else {
    MixKey(x0, x1, x2, x3, rk + 4 * 32);
  }
  P::Decrypt::template InverseSbox<R % 8>(x0, x1, x2, x3);
  MixKey(x0, x1, x2, x3, rk + 4 * R);
}

template <typename P, typename W, typename K, int... R>
ORV_FORCE_INLINE void EncryptRounds(W& x0, W& x1, W& x2, W& x3, const K* rk,
                                    std::integer_sequence<int, R...>) {
  (EncryptRound<R, P>(x0, x1, x2, x3, rk), ...);
}

template <typename P, typename W, typename K, int... I>
ORV_FORCE_INLINE void DecryptRounds(W& x0, W& x1, W& x2, W& x3, const K* rk,
                                    std::integer_sequence<int, I...>) {
  (DecryptRound<31 - I, P>(x0, x1, x2, x3, rk), ...);
}

// The round keys K0..K32 with the words LinearTransformThenMixKey rotates
// (words 0 and 2 of K1..K31) rotated once in advance: a KeyInstance's
// preRotatedKeys, which the key schedule makes with its round keys. A policy
// with kPreRotatedKeys reads its table through this type, so that no kernel
// takes one form for the other unnoticed.
struct PreRotatedKeys {
  const uint32_t* words;
};

template <int... R>
ORV_FORCE_INLINE void RotateRoundKeys(const uint32_t* rk, uint32_t* out,
                                      std::integer_sequence<int, R...>) {
  ((out[4 * R + 4] = RotateLeft<32 - 5>(rk[4 * R + 4]),
    out[4 * R + 6] = RotateLeft<32 - 22>(rk[4 * R + 6])),
   ...);
}

// The words of a key table in either form.
ORV_FORCE_INLINE const uint32_t* RoundKeyWords(const PreRotatedKeys& keys) { return keys.words; }
ORV_FORCE_INLINE const uint32_t* RoundKeyWords(const uint32_t* rk) { return rk; }

// `out` (132 words) becomes the pre-rotated form of the table `rk`.
ORV_FORCE_INLINE void PrepareRotatedKeys(const uint32_t* rk, uint32_t* out) {
  std::memcpy(out, rk, 4 * 132);
  RotateRoundKeys(rk, out, std::make_integer_sequence<int, 31>{});  // K1..K31
}

// All 32 rounds on words already loaded; the fold expressions expand every
// round in place. Keys: the round keys, or for a policy with
// kPreRotatedKeys the PreRotatedKeys made from them.
template <typename P, typename W>
ORV_FORCE_INLINE void EncryptWords(W& x0, W& x1, W& x2, W& x3, const uint32_t* rk) {
  static_assert(!P::kPreRotatedKeys, "this policy reads PreRotatedKeys");
  EncryptRounds<P>(x0, x1, x2, x3, rk, std::make_integer_sequence<int, 32>{});
}

template <typename P, typename W>
ORV_FORCE_INLINE void EncryptWords(W& x0, W& x1, W& x2, W& x3, const PreRotatedKeys& keys) {
  static_assert(P::kPreRotatedKeys, "this policy reads the round keys as they are");
  EncryptRounds<P>(x0, x1, x2, x3, keys.words, std::make_integer_sequence<int, 32>{});
}

// A policy may run decryption's rounds 30-7 as three passes of one
// eight-round loop body (kDecryptInPasses; DecryptInPasses<P> is P so), for
// wide kernels whose fully unrolled step would fill the instruction cache.
template <typename P>
struct DecryptInPasses : P {
  static constexpr bool kDecryptInPasses = true;
};

template <typename P, typename = void>
inline constexpr bool kDecryptsInPasses = false;
template <typename P>
inline constexpr bool kDecryptsInPasses<P, std::void_t<decltype(P::kDecryptInPasses)>> =
    P::kDecryptInPasses;

template <typename P, typename W, int... R>
ORV_FORCE_INLINE void DecryptRoundsDown(W& x0, W& x1, W& x2, W& x3, const uint32_t* rk,
                                        std::integer_sequence<int, R...>) {
  (DecryptRound<R, P>(x0, x1, x2, x3, rk), ...);
}

// Round 31, then rounds 14-7 at round-key offsets 64, 32 and 0 words (rounds
// 30-7), then 6-0: the same rounds as DecryptRounds in the same order.
template <typename P, typename W>
ORV_FORCE_INLINE void DecryptWordsInPasses(W& x0, W& x1, W& x2, W& x3, const uint32_t* rk) {
  DecryptRound<31, P>(x0, x1, x2, x3, rk);
#pragma GCC unroll 1
  for (int pass = 0; pass < 3; ++pass) {
    DecryptRoundsDown<P>(x0, x1, x2, x3, rk + 32 * (2 - pass),
                         std::integer_sequence<int, 14, 13, 12, 11, 10, 9, 8, 7>{});
  }
  DecryptRoundsDown<P>(x0, x1, x2, x3, rk, std::integer_sequence<int, 6, 5, 4, 3, 2, 1, 0>{});
}

template <typename P, typename W>
ORV_FORCE_INLINE void DecryptWords(W& x0, W& x1, W& x2, W& x3, const uint32_t* rk) {
  if constexpr (kDecryptsInPasses<P>) {
    DecryptWordsInPasses<P>(x0, x1, x2, x3, rk);
  } else {
    DecryptRounds<P>(x0, x1, x2, x3, rk, std::make_integer_sequence<int, 32>{});
  }
}

}  // namespace ORV_ISA
}  // namespace orv

#endif  // ORV_CIPHER_BITSLICE_H
