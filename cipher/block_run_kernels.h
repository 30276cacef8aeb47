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

namespace orv {

template <typename V>
size_t EncryptGroups(const uint8_t* in, uint8_t* out, size_t blocks, const uint32_t* rk) {
  constexpr size_t kGroupBytes = 16 * kBlocksPerGroup<V>;
  const size_t groups = blocks / kBlocksPerGroup<V>;
  for (size_t g = 0; g < groups; ++g, in += kGroupBytes, out += kGroupBytes) {
    V x0, x1, x2, x3;
    LoadGroup(in, x0, x1, x2, x3);
    EncryptWords(x0, x1, x2, x3, rk);
    UntransposeGroup(x0, x1, x2, x3);
    StoreBlocks(out, x0, x1, x2, x3);
  }
  return groups * kBlocksPerGroup<V>;
}

template <typename V>
size_t DecryptGroups(const uint8_t* in, uint8_t* out, size_t blocks, const uint32_t* rk) {
  constexpr size_t kGroupBytes = 16 * kBlocksPerGroup<V>;
  const size_t groups = blocks / kBlocksPerGroup<V>;
  for (size_t g = 0; g < groups; ++g, in += kGroupBytes, out += kGroupBytes) {
    V x0, x1, x2, x3;
    LoadGroup(in, x0, x1, x2, x3);
    DecryptWords(x0, x1, x2, x3, rk);
    UntransposeGroup(x0, x1, x2, x3);
    StoreBlocks(out, x0, x1, x2, x3);
  }
  return groups * kBlocksPerGroup<V>;
}

// CBC decryption: every plaintext block is the decrypted block XOR the
// ciphertext block before it, the first one XOR `chain`. The group's
// ciphertext is kept behind the previous block in `previous`, so that the
// XOR reads it even when out == in; `chain` leaves as the last ciphertext
// block.
template <typename V>
size_t CbcDecryptGroups(const uint8_t* in, uint8_t* out, size_t blocks, const uint32_t* rk,
                        uint8_t* chain) {
  constexpr size_t kGroupBytes = 16 * kBlocksPerGroup<V>;
  const size_t groups = blocks / kBlocksPerGroup<V>;
  alignas(32) uint8_t previous[16 + kGroupBytes];
  std::memcpy(previous, chain, 16);
  for (size_t g = 0; g < groups; ++g, in += kGroupBytes, out += kGroupBytes) {
    std::memcpy(previous + 16, in, kGroupBytes);
    V x0, x1, x2, x3;
    LoadGroup(previous + 16, x0, x1, x2, x3);
    DecryptWords(x0, x1, x2, x3, rk);
    UntransposeGroup(x0, x1, x2, x3);
    V p0, p1, p2, p3;
    LoadBlocks(previous, p0, p1, p2, p3);
    StoreBlocks(out, x0 ^ p0, x1 ^ p1, x2 ^ p2, x3 ^ p3);
    std::memcpy(previous, previous + kGroupBytes, 16);
  }
  std::memcpy(chain, previous, 16);
  return groups * kBlocksPerGroup<V>;
}

}  // namespace orv

#endif  // ORV_CIPHER_BLOCK_RUN_KERNELS_H
