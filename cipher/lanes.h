// Vector words for the multi-block paths: each lane holds the same word of a
// different block, so one bitslice operation works on several blocks. The
// compiler's vector extensions give &, |, ^, ~, lane shifts and ^ with a
// scalar, which is all the round code needs.
//
// Widths, in the words every kernel, comment and document uses: a group is
// the blocks one vector holds, one per 32-bit lane (4 for SSE2, 8 for AVX2,
// 16 for AVX-512); an x1 kernel runs one group at a time, x2 two groups
// interleaved, x3 three, x4 four (XN<V, N>, named X2<V>, X3<V>, X4<V>), so
// that one group's operations fill the others' latency. Include only from a
// kernel source compiled for its instruction set: the types here lower to
// whatever that source is compiled for.
#ifndef ORV_CIPHER_LANES_H
#define ORV_CIPHER_LANES_H

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "cipher/bitslice.h"
#include "cipher/isa_namespace.h"
#include "cipher/ternary_logic.h"

#if defined(__AVX512F__)
#include <immintrin.h>
#endif

namespace orv {
inline namespace ORV_ISA {

using U32x4 = uint32_t __attribute__((vector_size(16)));
using U32x8 = uint32_t __attribute__((vector_size(32)));
// 512 bits, for sources compiled for AVX-512. Compiled for a narrower set
// the compiler splits it into narrower operations, which is how the
// constant-time check runs the AVX-512 kernels' text where valgrind cannot
// execute AVX-512 itself.
using U32x16 = uint32_t __attribute__((vector_size(64)));

// N groups side by side: the first, then the rest, which is the last group
// itself when two remain and an XN of the others otherwise. Every operation
// is thus written once, as "the first group, then the rest", and unfolds at
// compile time into plain operations on each group. Keep it free of loops
// over the groups and of closures per group: either gives the optimiser the
// same machine code to find at many times the compile time in the widest
// kernels (docs/performance.md, "One record for every interleave").
template <typename V, int N>
struct XN;

template <typename V, int N>
using RestOfGroups = std::conditional_t<N == 2, V, XN<V, N - 1>>;

template <typename V, int N>
struct XN {
  static_assert(N >= 2, "one group is the vector itself");
  V first;
  RestOfGroups<V, N> rest;
};

template <typename V>
using X2 = XN<V, 2>;
// x3: for x86-64 AVX2, where a third chain fills the latency x2 leaves and
// twelve of the sixteen registers hold state.
template <typename V>
using X3 = XN<V, 3>;
template <typename V>
using X4 = XN<V, 4>;

template <>
inline constexpr bool kHasNativeRotate<U32x16> = true;
template <typename V, int N>
inline constexpr bool kHasNativeRotate<XN<V, N>> = kHasNativeRotate<V>;

#if defined(__AVX512F__)
// One vpternlogd per three-input gate of the ternary circuits. Compiled for
// less (the constant-time check's AVX2 build of the AVX-512 kernels), the
// same gates run through the generic expansion.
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

template <typename V, int N>
ORV_FORCE_INLINE XN<V, N> operator&(XN<V, N> x, XN<V, N> y) {
  return {x.first & y.first, x.rest & y.rest};
}
template <typename V, int N>
ORV_FORCE_INLINE XN<V, N> operator|(XN<V, N> x, XN<V, N> y) {
  return {x.first | y.first, x.rest | y.rest};
}
template <typename V, int N>
ORV_FORCE_INLINE XN<V, N> operator+(XN<V, N> x, XN<V, N> y) {
  return {x.first + y.first, x.rest + y.rest};
}
template <typename V, int N>
ORV_FORCE_INLINE XN<V, N> operator^(XN<V, N> x, XN<V, N> y) {
  return {x.first ^ y.first, x.rest ^ y.rest};
}
template <typename V, int N>
ORV_FORCE_INLINE XN<V, N> operator^(XN<V, N> x, uint32_t k) {
  return {x.first ^ k, x.rest ^ k};
}
template <typename V, int N>
ORV_FORCE_INLINE XN<V, N> operator^(XN<V, N> x, V k) {
  return {x.first ^ k, x.rest ^ k};
}
template <typename V, int N>
ORV_FORCE_INLINE XN<V, N> operator~(XN<V, N> x) {
  return {~x.first, ~x.rest};
}
template <typename V, int N>
ORV_FORCE_INLINE XN<V, N> operator<<(XN<V, N> x, int n) {
  return {x.first << n, x.rest << n};
}
template <typename V, int N>
ORV_FORCE_INLINE XN<V, N> operator>>(XN<V, N> x, int n) {
  return {x.first >> n, x.rest >> n};
}

// The blocks a word of type W holds: a group, or an interleave of groups.
template <typename W>
constexpr int kBlocksPerWord = sizeof(W) / 4;  // one block per 32-bit lane

template <typename V>
ORV_FORCE_INLINE V LoadVector(const uint8_t* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename V>
ORV_FORCE_INLINE void StoreVector(uint8_t* p, V v) {
  std::memcpy(p, &v, sizeof v);
}

// Turns four vectors of whole blocks into four vectors of one word each
// (and back: the transpose is its own inverse). Within every 128-bit lane it
// is a 4x4 transpose of 32-bit words; a U32x8 thus holds blocks 0, 2, 4, 6
// in its low half and 1, 3, 5, 7 in its high half, which the store undoes.
ORV_FORCE_INLINE void Transpose(U32x4& a, U32x4& b, U32x4& c, U32x4& d) {
  const U32x4 t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
  const U32x4 t1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
  const U32x4 t2 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
  const U32x4 t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
  a = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
  b = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
  c = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
  d = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

ORV_FORCE_INLINE void Transpose(U32x8& a, U32x8& b, U32x8& c, U32x8& d) {
  const U32x8 t0 = __builtin_shufflevector(a, b, 0, 8, 1, 9, 4, 12, 5, 13);
  const U32x8 t1 = __builtin_shufflevector(a, b, 2, 10, 3, 11, 6, 14, 7, 15);
  const U32x8 t2 = __builtin_shufflevector(c, d, 0, 8, 1, 9, 4, 12, 5, 13);
  const U32x8 t3 = __builtin_shufflevector(c, d, 2, 10, 3, 11, 6, 14, 7, 15);
  a = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
  b = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
  c = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
  d = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
}

// The same 4x4 transpose in each of the four 128-bit lanes (unpack
// instructions only, no lane crossing): a U32x16 holds blocks 0, 4, 8, 12 in
// its lowest 128 bits, then 1, 5, 9, 13, and so on.
ORV_FORCE_INLINE void Transpose(U32x16& a, U32x16& b, U32x16& c, U32x16& d) {
  const U32x16 t0 =
      __builtin_shufflevector(a, b, 0, 16, 1, 17, 4, 20, 5, 21, 8, 24, 9, 25, 12, 28, 13, 29);
  const U32x16 t1 =
      __builtin_shufflevector(a, b, 2, 18, 3, 19, 6, 22, 7, 23, 10, 26, 11, 27, 14, 30, 15, 31);
  const U32x16 t2 =
      __builtin_shufflevector(c, d, 0, 16, 1, 17, 4, 20, 5, 21, 8, 24, 9, 25, 12, 28, 13, 29);
  const U32x16 t3 =
      __builtin_shufflevector(c, d, 2, 18, 3, 19, 6, 22, 7, 23, 10, 26, 11, 27, 14, 30, 15, 31);
  a = __builtin_shufflevector(t0, t2, 0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25, 12, 13, 28, 29);
  b = __builtin_shufflevector(t0, t2, 2, 3, 18, 19, 6, 7, 22, 23, 10, 11, 26, 27, 14, 15, 30, 31);
  c = __builtin_shufflevector(t1, t3, 0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25, 12, 13, 28, 29);
  d = __builtin_shufflevector(t1, t3, 2, 3, 18, 19, 6, 7, 22, 23, 10, 11, 26, 27, 14, 15, 30, 31);
}

// Whole blocks in their natural order, four vectors' worth.
template <typename V>
ORV_FORCE_INLINE void LoadBlocks(const uint8_t* p, V& x0, V& x1, V& x2, V& x3) {
  x0 = LoadVector<V>(p);
  x1 = LoadVector<V>(p + sizeof(V));
  x2 = LoadVector<V>(p + 2 * sizeof(V));
  x3 = LoadVector<V>(p + 3 * sizeof(V));
}

template <typename V>
ORV_FORCE_INLINE void StoreBlocks(uint8_t* p, V x0, V x1, V x2, V x3) {
  StoreVector(p, x0);
  StoreVector(p + sizeof(V), x1);
  StoreVector(p + 2 * sizeof(V), x2);
  StoreVector(p + 3 * sizeof(V), x3);
}

// One group: consecutive blocks in, bitslice words out; and back.
template <typename V>
ORV_FORCE_INLINE void LoadGroup(const uint8_t* p, V& x0, V& x1, V& x2, V& x3) {
  LoadBlocks(p, x0, x1, x2, x3);
  Transpose(x0, x1, x2, x3);
}

template <typename V>
ORV_FORCE_INLINE void UntransposeGroup(V& x0, V& x1, V& x2, V& x3) {
  Transpose(x0, x1, x2, x3);
}

// The groups of an XN, one after the other in memory.
template <typename V, int N>
ORV_FORCE_INLINE void LoadBlocks(const uint8_t* p, XN<V, N>& x0, XN<V, N>& x1, XN<V, N>& x2,
                                 XN<V, N>& x3) {
  LoadBlocks(p, x0.first, x1.first, x2.first, x3.first);
  LoadBlocks(p + 4 * sizeof(V), x0.rest, x1.rest, x2.rest, x3.rest);
}

template <typename V, int N>
ORV_FORCE_INLINE void LoadGroup(const uint8_t* p, XN<V, N>& x0, XN<V, N>& x1, XN<V, N>& x2,
                                XN<V, N>& x3) {
  LoadGroup(p, x0.first, x1.first, x2.first, x3.first);
  LoadGroup(p + 4 * sizeof(V), x0.rest, x1.rest, x2.rest, x3.rest);
}

template <typename V, int N>
ORV_FORCE_INLINE void UntransposeGroup(XN<V, N>& x0, XN<V, N>& x1, XN<V, N>& x2, XN<V, N>& x3) {
  UntransposeGroup(x0.first, x1.first, x2.first, x3.first);
  UntransposeGroup(x0.rest, x1.rest, x2.rest, x3.rest);
}

template <typename V, int N>
ORV_FORCE_INLINE void StoreBlocks(uint8_t* p, XN<V, N> x0, XN<V, N> x1, XN<V, N> x2, XN<V, N> x3) {
  StoreBlocks(p, x0.first, x1.first, x2.first, x3.first);
  StoreBlocks(p + 4 * sizeof(V), x0.rest, x1.rest, x2.rest, x3.rest);
}

template <typename V, int N>
constexpr int kBlocksPerWord<XN<V, N>> = N* kBlocksPerWord<V>;

}  // namespace ORV_ISA
}  // namespace orv

#endif  // ORV_CIPHER_LANES_H
