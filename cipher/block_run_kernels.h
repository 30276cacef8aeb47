// Multi-block kernels over a word type W (a vector of one group, or an x2
// or x4 interleave of groups, cipher/lanes.h) and a round policy P
// (cipher/bitslice.h): each runs whole steps of kBlocksPerWord<W> blocks
// and leaves the rest to the caller. The work per step is fixed: the same
// loads, the same straight-line rounds and the same stores whatever the data
// or key. `out` may equal `in`: a step's blocks are all read before any is
// written.
#ifndef ORV_CIPHER_BLOCK_RUN_KERNELS_H
#define ORV_CIPHER_BLOCK_RUN_KERNELS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "cipher/bitslice.h"
#include "cipher/block_runs.h"
#include "cipher/generated/sbox_circuits_low_depth.h"
#include "cipher/generated/sbox_circuits_vector.h"
#include "cipher/generated/sbox_circuits_vector_forward.h"
#include "cipher/isa_namespace.h"
#include "cipher/lanes.h"
#include "cipher/serpent.h"

namespace orv {
inline namespace ORV_ISA {
// Internal linkage as well: every kernel source instantiates these for its
// own instruction set.
namespace {

// The SSE2 and AVX2 rounds. Their two-input logic leaves the rounds bound by
// latency more than by instruction count (one group of vector words keeps
// four ALUs only partly busy, and even x2 waits on its own chains), and
// encryption more so: the forward linear transformation is about ten steps
// deep from its first inputs, the inverse, which rotates its inputs side by
// side, about six. So encryption mixes the next round's key into the linear
// transformation, reads it pre-rotated (broadcast straight from memory
// instead of rotated and moved into a vector register every round), and
// takes the low-depth circuits; decryption takes the vector circuits, which
// count an AND with a complemented operand as one instruction (measured:
// docs/performance.md).
struct TwoInputVectorRounds {
  using Encrypt = LowDepthCircuits;
  using Decrypt = VectorCircuits;
  static constexpr bool kKeyInTransform = true;
  static constexpr bool kPreRotatedKeys = true;
};

// The forward S-boxes of the wider encryption kernels: S2, S3 and S4 from the
// vector set (14-15 instructions at depth 7-8 against the low-depth set's
// 18-19 at depth 4), the others, whose vector circuits are 9-13 deep, from
// the low-depth set (measured: docs/performance.md).
struct MixedForwardCircuits {
  template <int K, typename W>
  static ORV_FORCE_INLINE void Sbox(W& x0, W& x1, W& x2, W& x3) {
    if constexpr (K >= 2 && K <= 4) {
      VectorForwardCircuits::Sbox<K>(x0, x1, x2, x3);
    } else {
      LowDepthCircuits::Sbox<K>(x0, x1, x2, x3);
    }
  }
};

// TwoInputVectorRounds with MixedForwardCircuits for encryption.
struct MixedTwoInputRounds : TwoInputVectorRounds {
  using Encrypt = MixedForwardCircuits;
};

// Policy P with encryption's rounds 1-24 run as three passes of one
// eight-round loop body (EncryptWordsInPasses). A step's code must stay well
// inside the instruction cache: fully unrolled, an x3 AVX2 step is 30 KiB,
// nearly all of it, and the loop halves that (docs/performance.md,
// "Choosing the kernels").
template <typename P>
struct EncryptInPasses : P {
  static constexpr bool kEncryptInPasses = true;
};

template <typename P, typename = void>
inline constexpr bool kEncryptsInPasses = false;
template <typename P>
inline constexpr bool kEncryptsInPasses<P, std::void_t<decltype(P::kEncryptInPasses)>> =
    P::kEncryptInPasses;

// Rounds 0, then 1-8 at round-key offsets 0, 32 and 64 words (rounds 1-24),
// then 25-31: the same rounds as EncryptWords in the same order.
template <typename P, typename W, typename Keys>
ORV_FORCE_INLINE void EncryptWordsInPasses(W& x0, W& x1, W& x2, W& x3, const Keys& keys) {
  static_assert(std::is_same_v<Keys, PreRotatedKeys> == P::kPreRotatedKeys,
                "the key table in the form the policy reads");
  const uint32_t* k = RoundKeyWords(keys);
  EncryptRound<0, P>(x0, x1, x2, x3, k);
#pragma GCC unroll 1
  for (int pass = 0; pass < 3; ++pass) {
    EncryptRounds<P>(x0, x1, x2, x3, k + 32 * pass,
                     std::integer_sequence<int, 1, 2, 3, 4, 5, 6, 7, 8>{});
  }
  EncryptRounds<P>(x0, x1, x2, x3, k, std::integer_sequence<int, 25, 26, 27, 28, 29, 30, 31>{});
}

// ECB over whole steps, either direction; Keys is what EncryptWords or
// DecryptWords takes under P.
template <typename P, typename W, bool kEncrypt, typename Keys>
ORV_FORCE_INLINE size_t EcbGroupsWith(const uint8_t* in, uint8_t* out, size_t blocks,
                                      const Keys& keys) {
  constexpr size_t kStepBytes = 16 * kBlocksPerWord<W>;
  const size_t steps = blocks / kBlocksPerWord<W>;
  for (size_t g = 0; g < steps; ++g, in += kStepBytes, out += kStepBytes) {
    W x0, x1, x2, x3;
    LoadGroup(in, x0, x1, x2, x3);
    if constexpr (kEncrypt && kEncryptsInPasses<P>) {
      EncryptWordsInPasses<P>(x0, x1, x2, x3, keys);
    } else if constexpr (kEncrypt) {
      EncryptWords<P>(x0, x1, x2, x3, keys);
    } else {
      DecryptWords<P>(x0, x1, x2, x3, keys);
    }
    UntransposeGroup(x0, x1, x2, x3);
    StoreBlocks(out, x0, x1, x2, x3);
  }
  return steps * kBlocksPerWord<W>;
}

// A policy with pre-rotated keys is given the key's preRotatedKeys as `rk`
// (its kernel record says so, KernelOf below): the key schedule made them
// once, so a call does not rotate them.
//
// 32-bit code copies the table into the frame first and wipes the copy after:
// with a local table GCC broadcasts every key word into the frame once per
// call and XORs it from there, where from the record (which the output stores
// might change, as far as it knows) it broadcasts each word into one of the
// eight vector registers in every step and spills more (the cost:
// docs/performance.md, "Choosing the kernels"). With sixteen registers the
// direct read costs the loop nothing.
template <typename P, typename W, bool kEncrypt>
size_t EcbGroups(const uint8_t* in, uint8_t* out, size_t blocks, const uint32_t* rk) {
  if constexpr (kEncrypt && P::kPreRotatedKeys) {
#if defined(__i386__)
    struct {
      uint32_t words[kRoundKeyWords];
    } framed;
    std::memcpy(framed.words, rk, sizeof framed.words);
    const size_t done = EcbGroupsWith<P, W, true>(in, out, blocks, PreRotatedKeys{framed.words});
    SecureWipe(&framed, sizeof framed);
    return done;
#else
    return EcbGroupsWith<P, W, true>(in, out, blocks, PreRotatedKeys{rk});
#endif
  } else {
    return EcbGroupsWith<P, W, kEncrypt>(in, out, blocks, rk);
  }
}

// CBC decryption: every plaintext block is the decrypted block XOR the
// ciphertext block before it, the first one XOR `chain`. All of a step's
// XOR operands are loaded before its output is stored, so out may equal in;
// only the block before the step, which an in-place run has already
// overwritten, comes from `chain`. `chain` leaves as the last ciphertext
// block.
template <typename V>
ORV_FORCE_INLINE void LoadPreviousBlocks(const uint8_t* in, const uint8_t* chain, V& p0, V& p1,
                                         V& p2, V& p3) {
  alignas(32) uint8_t head[sizeof(V)];
  std::memcpy(head, chain, 16);
  std::memcpy(head + 16, in, sizeof(V) - 16);
  p0 = LoadVector<V>(head);
  p1 = LoadVector<V>(in + sizeof(V) - 16);
  p2 = LoadVector<V>(in + 2 * sizeof(V) - 16);
  p3 = LoadVector<V>(in + 3 * sizeof(V) - 16);
}

template <typename V, int N>
ORV_FORCE_INLINE void LoadPreviousBlocks(const uint8_t* in, const uint8_t* chain, XN<V, N>& p0,
                                         XN<V, N>& p1, XN<V, N>& p2, XN<V, N>& p3) {
  LoadPreviousBlocks(in, chain, p0.first, p1.first, p2.first, p3.first);
  LoadBlocks(in + 4 * sizeof(V) - 16, p0.rest, p1.rest, p2.rest, p3.rest);
}

template <typename P, typename W>
size_t CbcDecryptGroups(const uint8_t* in, uint8_t* out, size_t blocks, const uint32_t* rk,
                        uint8_t* chain) {
  constexpr size_t kStepBytes = 16 * kBlocksPerWord<W>;
  const size_t steps = blocks / kBlocksPerWord<W>;
  for (size_t g = 0; g < steps; ++g, in += kStepBytes, out += kStepBytes) {
    W x0, x1, x2, x3, p0, p1, p2, p3;
    LoadGroup(in, x0, x1, x2, x3);
    LoadPreviousBlocks(in, chain, p0, p1, p2, p3);
    std::memcpy(chain, in + kStepBytes - 16, 16);
    DecryptWords<P>(x0, x1, x2, x3, rk);
    UntransposeGroup(x0, x1, x2, x3);
    StoreBlocks(out, x0 ^ p0, x1 ^ p1, x2 ^ p2, x3 ^ p3);
  }
  return steps * kBlocksPerWord<W>;
}

// The kernel record of word type W under policy P, the CBC decryption
// given.
template <typename P, typename W, auto kCbcDecrypt = CbcDecryptGroups<P, W>>
constexpr BlockKernel KernelOf() {
  return {EcbGroups<P, W, true>, EcbGroups<P, W, false>, kCbcDecrypt,
          kBlocksPerWord<W>,     kBlocksPerWord<W>,      P::kPreRotatedKeys};
}

// A record whose encryption and decryption interleave different numbers of
// groups (encryption's rounds are the deeper ones), the CBC decryption that
// of the decryption's width.
template <typename P, typename WEncrypt, typename WDecrypt>
constexpr BlockKernel PairedKernelOf() {
  return {EcbGroups<P, WEncrypt, true>,  EcbGroups<P, WDecrypt, false>,
          CbcDecryptGroups<P, WDecrypt>, kBlocksPerWord<WEncrypt>,
          kBlocksPerWord<WDecrypt>,      P::kPreRotatedKeys};
}

}  // namespace
}  // namespace ORV_ISA
}  // namespace orv

#endif  // ORV_CIPHER_BLOCK_RUN_KERNELS_H
