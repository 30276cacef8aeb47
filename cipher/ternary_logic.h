// Any Boolean function of three words, bit by bit: TernaryLogic<kTable>(a, b,
// c) sets each result bit to bit (4a + 2b + c) of kTable, where a, b, c are
// that bit of the three operands. This is the convention of AVX-512's
// vpternlogd, which computes it in one instruction; the generated ternary
// S-box circuits are written in it.
//
// The generic form works on any word type with & | ^ ~ (integers, vector
// extension types), so the circuits can be checked with uint8_t or uint32_t
// and run where no such instruction exists. A word type with a native
// instruction specialises TernaryOps<W> next to its definition, before any
// circuit is instantiated for it (cipher/lanes.h does for the 512-bit
// vectors, with vpternlogd).
#ifndef ORV_CIPHER_TERNARY_LOGIC_H
#define ORV_CIPHER_TERNARY_LOGIC_H

#include <cstdint>

#include "cipher/isa_namespace.h"

namespace orv {
inline namespace ORV_ISA {

// The table's minterms ORed together (the casts undo integer promotion of
// narrow words). Only the terms kTable selects are compiled in.
template <typename W>
struct TernaryOps {
  template <uint8_t kTable>
  static ORV_FORCE_INLINE W Apply(W a, W b, W c) {
    if constexpr (kTable == 0x00) {
      return static_cast<W>(a & ~a);
    } else if constexpr (kTable == 0xff) {
      return static_cast<W>(a | ~a);
    } else {
      W r = static_cast<W>(a & ~a);
      if constexpr ((kTable & 0x01) != 0) r = static_cast<W>(r | (~a & ~b & ~c));
      if constexpr ((kTable & 0x02) != 0) r = static_cast<W>(r | (~a & ~b & c));
      if constexpr ((kTable & 0x04) != 0) r = static_cast<W>(r | (~a & b & ~c));
      if constexpr ((kTable & 0x08) != 0) r = static_cast<W>(r | (~a & b & c));
      if constexpr ((kTable & 0x10) != 0) r = static_cast<W>(r | (a & ~b & ~c));
      if constexpr ((kTable & 0x20) != 0) r = static_cast<W>(r | (a & ~b & c));
      if constexpr ((kTable & 0x40) != 0) r = static_cast<W>(r | (a & b & ~c));
      if constexpr ((kTable & 0x80) != 0) r = static_cast<W>(r | (a & b & c));
      return r;
    }
  }
};

template <uint8_t kTable, typename W>
ORV_FORCE_INLINE W TernaryLogic(W a, W b, W c) {
  return TernaryOps<W>::template Apply<kTable>(a, b, c);
}

// An interleave of groups (cipher/lanes.h) applies the function to each
// group, so a native instruction of the group's type serves them all.
template <typename V, int N>
struct XN;

template <typename V, int N>
struct TernaryOps<XN<V, N>> {
  template <uint8_t kTable>
  static ORV_FORCE_INLINE XN<V, N> Apply(XN<V, N> a, XN<V, N> b, XN<V, N> c) {
    return {TernaryLogic<kTable>(a.first, b.first, c.first),
            TernaryLogic<kTable>(a.rest, b.rest, c.rest)};
  }
};

}  // namespace ORV_ISA
}  // namespace orv

#endif  // ORV_CIPHER_TERNARY_LOGIC_H
