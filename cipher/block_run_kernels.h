// Multi-block kernels over a vector word type V (U32x4, U32x8 or a Twin of
// either): each runs whole groups of kBlocksPerGroup<V> blocks and leaves
// the rest to the caller. The work per group is fixed: the same loads, the
// same straight-line rounds and the same stores whatever the data or key.
// `out` may equal `in`: a group is read completely before it is written.
#ifndef ORV_CIPHER_BLOCK_RUN_KERNELS_H
#define ORV_CIPHER_BLOCK_RUN_KERNELS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cipher/bitslice.h"
#include "cipher/lanes.h"
#include "cipher/serpent.h"

namespace orv {
// Internal linkage: every kernel source instantiates these for its own
// instruction set, and a shared (weak) instantiation could be linked into
// a caller that runs before CPUID allowed that set.
namespace {

// ECB over whole groups, either direction; Keys is what EncryptWords or
// DecryptWords takes.
template <typename V, bool kEncrypt, typename Keys>
size_t EcbGroupsWith(const uint8_t* in, uint8_t* out, size_t blocks, const Keys& keys) {
  constexpr size_t kGroupBytes = 16 * kBlocksPerGroup<V>;
  const size_t groups = blocks / kBlocksPerGroup<V>;
  for (size_t g = 0; g < groups; ++g, in += kGroupBytes, out += kGroupBytes) {
    V x0, x1, x2, x3;
    LoadGroup(in, x0, x1, x2, x3);
    if constexpr (kEncrypt) {
      EncryptWords<RoundStyle::kManyBlocks>(x0, x1, x2, x3, keys);
    } else {
      DecryptWords<RoundStyle::kManyBlocks>(x0, x1, x2, x3, keys);
    }
    UntransposeGroup(x0, x1, x2, x3);
    StoreBlocks(out, x0, x1, x2, x3);
  }
  return groups * kBlocksPerGroup<V>;
}

// Encryption reads its keys pre-rotated, prepared once per call and wiped
// after.
template <typename V, bool kEncrypt>
size_t EcbGroups(const uint8_t* in, uint8_t* out, size_t blocks, const uint32_t* rk) {
  if constexpr (kEncrypt) {
    if (blocks < static_cast<size_t>(kBlocksPerGroup<V>)) return 0;
    PreRotatedKeys keys;
    PrepareRotatedKeys(rk, &keys);
    const size_t done = EcbGroupsWith<V, true>(in, out, blocks, keys);
    SecureWipe(&keys, sizeof keys);
    return done;
  } else {
    return EcbGroupsWith<V, false>(in, out, blocks, rk);
  }
}

template <typename V>
size_t EncryptGroups(const uint8_t* in, uint8_t* out, size_t blocks, const uint32_t* rk) {
  return EcbGroups<V, true>(in, out, blocks, rk);
}

template <typename V>
size_t DecryptGroups(const uint8_t* in, uint8_t* out, size_t blocks, const uint32_t* rk) {
  return EcbGroups<V, false>(in, out, blocks, rk);
}

// CBC decryption: every plaintext block is the decrypted block XOR the
// ciphertext block before it, the first one XOR `chain`. All of a group's
// XOR operands are loaded before its output is stored, so out may equal in;
// only the block before the group, which an in-place run has already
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

template <typename V>
ORV_FORCE_INLINE void LoadPreviousBlocks(const uint8_t* in, const uint8_t* chain, Twin<V>& p0,
                                         Twin<V>& p1, Twin<V>& p2, Twin<V>& p3) {
  LoadPreviousBlocks(in, chain, p0.a, p1.a, p2.a, p3.a);
  LoadBlocks(in + 4 * sizeof(V) - 16, p0.b, p1.b, p2.b, p3.b);
}

template <typename V>
size_t CbcDecryptGroups(const uint8_t* in, uint8_t* out, size_t blocks, const uint32_t* rk,
                        uint8_t* chain) {
  constexpr size_t kGroupBytes = 16 * kBlocksPerGroup<V>;
  const size_t groups = blocks / kBlocksPerGroup<V>;
  for (size_t g = 0; g < groups; ++g, in += kGroupBytes, out += kGroupBytes) {
    V x0, x1, x2, x3, p0, p1, p2, p3;
    LoadGroup(in, x0, x1, x2, x3);
    LoadPreviousBlocks(in, chain, p0, p1, p2, p3);
    std::memcpy(chain, in + kGroupBytes - 16, 16);
    DecryptWords<RoundStyle::kManyBlocks>(x0, x1, x2, x3, rk);
    UntransposeGroup(x0, x1, x2, x3);
    StoreBlocks(out, x0 ^ p0, x1 ^ p1, x2 ^ p2, x3 ^ p3);
  }
  return groups * kBlocksPerGroup<V>;
}

}  // namespace
}  // namespace orv

#endif  // ORV_CIPHER_BLOCK_RUN_KERNELS_H
