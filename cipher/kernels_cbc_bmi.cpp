// CBC encryption for processors with BMI1 and BMI2 (andn, rorx), compiled
// for them alone and called only once CPUID says they run
// (cipher/cbc_encrypt.cpp). One block is one chain of 32 rounds, so
// everything here serves its latency (docs/performance.md):
//   - the AND-NOT circuits, which need no NOT: the words they read and give
//     complemented are folded into the key words, at no cost on the chain;
//   - each key word folded into the earliest XOR of the linear
//     transformation it can join (FoldRoundKey), so x1 and x3 leave the round
//     a level sooner;
//   - for a long run, the folded key words made once per call and wiped
//     after.
#ifndef ORV_ISA
#error "the build names each kernel source's instruction set (ORV_ISA, cipher/CMakeLists.txt)"
#endif
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cipher/bitslice.h"
#include "cipher/cbc_chain.h"
#include "cipher/cbc_encrypt.h"
#include "cipher/generated/sbox_circuits_and_not.h"
#include "cipher/serpent.h"

namespace orv {
inline namespace ORV_ISA {
namespace {

using Circuits = AndNotCircuits;

struct Words {
  uint32_t w[4];
};

constexpr Words Complemented(int mask) {
  Words c{};
  for (int j = 0; j < 4; ++j) c.w[j] = (mask >> j) & 1 ? 0xFFFFFFFFu : 0u;
  return c;
}

constexpr Words Transformed(Words c) {
  LinearTransform(c.w[0], c.w[1], c.w[2], c.w[3]);
  return c;
}

constexpr Words Xor(Words a, Words b) {
  for (int j = 0; j < 4; ++j) a.w[j] ^= b.w[j];
  return a;
}

// What key R must carry besides K(R) for the circuits' complements: its
// S-box's input complement, and the previous S-box's output complement as
// the linear transformation leaves it (it is linear, so the complement
// passes through as a constant). K32 takes the last S-box's.
constexpr Words KeyComplement(int r) {
  const Words in = r < 32 ? Complemented(Circuits::kInputComplements[r % 8]) : Words{};
  if (r == 0) return in;
  const Words out = Complemented(Circuits::kOutputComplements[(r - 1) % 8]);
  return Xor(in, r < 32 ? Transformed(out) : out);
}

struct KeyComplements {
  Words round[33];
};

constexpr KeyComplements MakeKeyComplements() {
  KeyComplements k{};
  for (int r = 0; r <= 32; ++r) k.round[r] = KeyComplement(r);
  return k;
}

constexpr KeyComplements kKeyComplements = MakeKeyComplements();

// Round key R as the rounds mix it: K0 and K32 with their complements;
// K1..K31 with theirs, folded for LinearTransformWithFoldedKey. R is a
// template argument, so the complements are immediates.
template <int R>
ORV_FORCE_INLINE void FoldRoundKey(const uint32_t* rk, uint32_t* w) {
  constexpr Words c = kKeyComplements.round[R];
  const uint32_t k0 = rk[4 * R] ^ c.w[0], k1 = rk[4 * R + 1] ^ c.w[1];
  const uint32_t k2 = rk[4 * R + 2] ^ c.w[2], k3 = rk[4 * R + 3] ^ c.w[3];
  if constexpr (R == 0 || R == 32) {
    w[0] = k0, w[1] = k1, w[2] = k2, w[3] = k3;
  } else {
    w[0] = RotateLeft<31>(k1);
    w[1] = RotateLeft<25>(k3);
    w[2] = k1 ^ k3 ^ RotateLeft<27>(k0);
    w[3] = k3 ^ (k1 << 7) ^ RotateLeft<10>(k2);
  }
}

struct FoldedKeys {
  uint32_t words[4 * 33];
};

template <int... R>
ORV_FORCE_INLINE void FoldKeys(const uint32_t* rk, FoldedKeys* out,
                               std::integer_sequence<int, R...>) {
  (FoldRoundKey<R>(rk, out->words + 4 * R), ...);
}

// LinearTransform then MixKey with the key K these words were folded from
// (FoldKeys): K1 and K3 join x1 and x3 before their last rotation, so the
// two are done a level earlier; K0 and K2, with what K1 and K3 added to
// them undone, join y0 and y2 likewise.
ORV_FORCE_INLINE void LinearTransformWithFoldedKey(uint32_t& x0, uint32_t& x1, uint32_t& x2,
                                                   uint32_t& x3, const uint32_t* w) {
  const uint32_t p0 = RotateLeft<13>(x0), p2 = RotateLeft<3>(x2);
  const uint32_t y1 = RotateLeft<1>(((w[0] ^ p0) ^ p2) ^ x1);
  const uint32_t y3 = RotateLeft<7>(((w[1] ^ p2) ^ (p0 << 3)) ^ x3);
  x0 = RotateLeft<5>(((w[2] ^ p0) ^ y1) ^ y3);
  x2 = RotateLeft<22>(((w[3] ^ p2) ^ y3) ^ (y1 << 7));
  x1 = y1;
  x3 = y3;
}

// kFolded: `keys` are FoldedKeys' words; else the round keys, folded as
// they are read.
template <bool kFolded, int R>
ORV_FORCE_INLINE const uint32_t* KeyOfRound(const uint32_t* keys, uint32_t* scratch) {
  if constexpr (kFolded) {
    return keys + 4 * R;
  } else {
    FoldRoundKey<R>(keys, scratch);
    return scratch;
  }
}

template <bool kFolded, int R>
ORV_FORCE_INLINE void Round(uint32_t& x0, uint32_t& x1, uint32_t& x2, uint32_t& x3,
                            const uint32_t* keys) {
  uint32_t scratch[4];
  if constexpr (R == 0) MixKey(x0, x1, x2, x3, KeyOfRound<kFolded, 0>(keys, scratch));
  Circuits::Sbox<R % 8>(x0, x1, x2, x3);
  if constexpr (R == 31) {
    MixKey(x0, x1, x2, x3, KeyOfRound<kFolded, 32>(keys, scratch));
  } else {
    LinearTransformWithFoldedKey(x0, x1, x2, x3, KeyOfRound<kFolded, R + 1>(keys, scratch));
  }
}

template <bool kFolded, int... R>
ORV_FORCE_INLINE void Rounds(uint32_t& x0, uint32_t& x1, uint32_t& x2, uint32_t& x3,
                             const uint32_t* keys, std::integer_sequence<int, R...>) {
  (Round<kFolded, R>(x0, x1, x2, x3, keys), ...);
}

template <bool kFolded>
ORV_FORCE_INLINE void CbcBlocks(const uint8_t* in, uint8_t* out, size_t blocks,
                                const uint32_t* keys, uint8_t* chain) {
  CbcChain(
      in, out, blocks, chain,
      [keys](uint32_t & x0, uint32_t & x1, uint32_t & x2, uint32_t & x3)
          __attribute__((always_inline)) {
            Rounds<kFolded>(x0, x1, x2, x3, keys, std::make_integer_sequence<int, 32>{});
          });
}

}  // namespace
}  // namespace ORV_ISA

// From this many blocks the folded keys are made once, in a table, and
// wiped after; shorter runs fold each key word as the round reads it, off
// the chain, which saves the table's set-up (docs/performance.md).
constexpr size_t kFoldOnceFrom = 16;

void CbcEncryptBlocksBmi(const uint8_t* in, uint8_t* out, size_t blocks, const uint32_t* rk,
                         uint8_t* chain) {
  if (blocks < kFoldOnceFrom) return CbcBlocks<false>(in, out, blocks, rk, chain);
  FoldedKeys keys;
  FoldKeys(rk, &keys, std::make_integer_sequence<int, 33>{});
  CbcBlocks<true>(in, out, blocks, keys.words, chain);
  SecureWipe(&keys, sizeof keys);
}

}  // namespace orv
