// Multi-group kernels for targets with too few vector registers to hold the
// groups they interleave (32-bit x86 has eight): the groups of a step take
// turns. Each turn loads one group's four words, runs a few rounds on them
// with every register free for that one group, and stores them back; the
// next turn does the same for the next group. The processor's reorder window
// spans several turns, so the groups' dependency chains still run side by
// side, while the compiler never has to keep more than one group live. Left
// to interleave the groups itself, it spills inside the rounds, onto their
// critical paths (docs/performance.md).
//
// The work per step is fixed: every group takes every turn, with the same
// loads and stores, whatever the data or key. `out` may equal `in`.
#ifndef ORV_CIPHER_GROUP_TURNS_H
#define ORV_CIPHER_GROUP_TURNS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "cipher/bitslice.h"
#include "cipher/block_run_kernels.h"
#include "cipher/block_runs.h"
#include "cipher/isa_namespace.h"
#include "cipher/lanes.h"
#include "cipher/serpent.h"

namespace orv {
inline namespace ORV_ISA {
namespace {

// The SSE2 and AVX2 rounds of groups taking turns: the vector circuits both
// ways, the fewest instructions, since the other groups' turns fill the
// latency that made the deeper circuits slower without turns; the key mixed
// into the linear transformation and read pre-rotated, as in
// TwoInputVectorRounds.
struct VectorTurnRounds : TwoInputVectorRounds {
  using Encrypt = VectorForwardCircuits;
};

// The state of a step between turns: four words per group, in memory.
template <typename V, int kGroups>
struct TurnState {
  alignas(sizeof(V)) V words[kGroups][4];
};

// Rounds kFirst .. kFirst + kCount - 1 of a direction, counted in the order
// they run (decryption runs round 31 first).
template <typename P, bool kEncrypt, int kFirst, int kCount, typename V, typename K>
ORV_FORCE_INLINE void RunRounds(V& x0, V& x1, V& x2, V& x3, const K* rk) {
  if constexpr (kCount > 0) {
    // The key pointer, made opaque for each round, so that every round reads
    // its round-key words from memory, as memory operands: otherwise the
    // compiler loads or broadcasts them once for all the groups and rounds
    // of a turn and spills the copies, from scalar words into the stack
    // frame, where they would outlive the call.
    const K* k = rk;
    __asm__ volatile("" : "+r"(k));
    if constexpr (kEncrypt) {
      EncryptRound<kFirst, P>(x0, x1, x2, x3, k);
    } else {
      DecryptRound<31 - kFirst, P>(x0, x1, x2, x3, k);
    }
    RunRounds<P, kEncrypt, kFirst + 1, kCount - 1>(x0, x1, x2, x3, rk);
  }
}

// Turn kTurn of group kGroup: the first turn reads the group's blocks, the
// last one leaves them untransposed.
template <typename P, bool kEncrypt, int kRoundsPerTurn, int kTurn, int kGroup, typename V,
          int kGroups, typename K>
ORV_FORCE_INLINE void TakeTurn(TurnState<V, kGroups>& s, const uint8_t* in, const K* rk) {
  constexpr int kTurns = 32 / kRoundsPerTurn;
  V(&w)[4] = s.words[kGroup];
  V x0, x1, x2, x3;
  if constexpr (kTurn == 0) {
    LoadGroup(in + 4 * sizeof(V) * kGroup, x0, x1, x2, x3);
  } else {
    x0 = w[0], x1 = w[1], x2 = w[2], x3 = w[3];
  }
  RunRounds<P, kEncrypt, kTurn * kRoundsPerTurn, kRoundsPerTurn>(x0, x1, x2, x3, rk);
  if constexpr (kTurn == kTurns - 1) UntransposeGroup(x0, x1, x2, x3);
  w[0] = x0, w[1] = x1, w[2] = x2, w[3] = x3;
  // An empty statement that may read and write the group's words: they are
  // stored here and the group's next turn loads them again, and the
  // compiler's scheduler cannot move the next turn's work above it
  // (interleaving the turns again is what it would do otherwise).
  __asm__ volatile("" : "+m"(w));
}

template <typename P, bool kEncrypt, int kRoundsPerTurn, int kTurn, typename V, int kGroups,
          typename K, int... G>
ORV_FORCE_INLINE void TakeTurns(TurnState<V, kGroups>& s, const uint8_t* in, const K* rk,
                                std::integer_sequence<int, G...>) {
  (TakeTurn<P, kEncrypt, kRoundsPerTurn, kTurn, G>(s, in, rk), ...);
}

// All 32 rounds of a step's groups, the results untransposed in `s`.
template <typename P, bool kEncrypt, int kRoundsPerTurn, typename V, int kGroups, typename K,
          int... T>
ORV_FORCE_INLINE void RunTurns(TurnState<V, kGroups>& s, const uint8_t* in, const K* rk,
                               std::integer_sequence<int, T...>) {
  static_assert(32 % kRoundsPerTurn == 0, "whole turns");
  (TakeTurns<P, kEncrypt, kRoundsPerTurn, T>(s, in, rk, std::make_integer_sequence<int, kGroups>{}),
   ...);
}

template <typename P, bool kEncrypt, int kRoundsPerTurn, typename V, int kGroups, typename K>
ORV_FORCE_INLINE void RunStep(TurnState<V, kGroups>& s, const uint8_t* in, const K* rk) {
  RunTurns<P, kEncrypt, kRoundsPerTurn>(s, in, rk,
                                        std::make_integer_sequence<int, 32 / kRoundsPerTurn>{});
}

template <typename V>
constexpr size_t kGroupBytes = 4 * sizeof(V);

template <typename P, typename V, int kGroups, bool kEncrypt, int kRoundsPerTurn, typename K>
ORV_FORCE_INLINE size_t EcbTurnsWith(const uint8_t* in, uint8_t* out, size_t blocks, const K* rk) {
  constexpr size_t kStepBlocks = kGroups * kBlocksPerWord<V>;
  const size_t steps = blocks / kStepBlocks;
  for (size_t g = 0; g < steps; ++g, in += 16 * kStepBlocks, out += 16 * kStepBlocks) {
    TurnState<V, kGroups> s;
    RunStep<P, kEncrypt, kRoundsPerTurn>(s, in, rk);
#pragma GCC unroll 4
    for (int j = 0; j < kGroups; ++j) {
      const V(&w)[4] = s.words[j];
      StoreBlocks(out + kGroupBytes<V> * j, w[0], w[1], w[2], w[3]);
    }
  }
  return steps * kStepBlocks;
}

// The round-key table with every word broadcast across a vector, for word
// types without a broadcast memory operand (AVX2, SSE2): a round then XORs
// each key word straight from the table, one instruction with a memory
// operand, instead of broadcasting it into one of the eight registers
// first, for every group and round. Made in the kernel's frame once per call
// and wiped before the kernel returns.
template <typename V>
struct BroadcastKeyTable {
  alignas(sizeof(V)) V words[kRoundKeyWords];
};

template <typename V>
ORV_FORCE_INLINE void BroadcastKeys(const uint32_t* rk, BroadcastKeyTable<V>& table) {
  for (int i = 0; i < kRoundKeyWords; ++i) table.words[i] = V{} + rk[i];
}

template <typename P, typename V, int kGroups, bool kEncrypt, int kRoundsPerTurn,
          bool kBroadcastKeys = false>
size_t EcbTurns(const uint8_t* in, uint8_t* out, size_t blocks, const uint32_t* rk) {
  if constexpr (kBroadcastKeys) {
    BroadcastKeyTable<V> table;
    BroadcastKeys(rk, table);
    const size_t done =
        EcbTurnsWith<P, V, kGroups, kEncrypt, kRoundsPerTurn>(in, out, blocks, table.words);
    SecureWipe(&table, sizeof table);
    return done;
  } else {
    return EcbTurnsWith<P, V, kGroups, kEncrypt, kRoundsPerTurn>(in, out, blocks, rk);
  }
}

// CBC decryption: each group's plaintext is its decrypted words XOR the
// ciphertext one block before it. The groups are finished last first, so
// that an in-place run still finds the ciphertext before each group; the
// first group's starts with `chain`, which leaves as the step's last
// ciphertext block.
template <typename P, typename V, int kGroups, int kRoundsPerTurn, typename K>
ORV_FORCE_INLINE size_t CbcDecryptTurnsWith(const uint8_t* in, uint8_t* out, size_t blocks,
                                            const K* rk, uint8_t* chain) {
  constexpr size_t kStepBlocks = kGroups * kBlocksPerWord<V>;
  const size_t steps = blocks / kStepBlocks;
  for (size_t g = 0; g < steps; ++g, in += 16 * kStepBlocks, out += 16 * kStepBlocks) {
    TurnState<V, kGroups> s;
    RunStep<P, false, kRoundsPerTurn>(s, in, rk);
    uint8_t last[16];
    std::memcpy(last, in + 16 * kStepBlocks - 16, 16);
    V p0, p1, p2, p3;
#pragma GCC unroll 4
    for (int j = kGroups - 1; j > 0; --j) {
      const V(&w)[4] = s.words[j];
      LoadBlocks(in + kGroupBytes<V> * j - 16, p0, p1, p2, p3);
      StoreBlocks(out + kGroupBytes<V> * j, w[0] ^ p0, w[1] ^ p1, w[2] ^ p2, w[3] ^ p3);
    }
    const V(&w)[4] = s.words[0];
    LoadPreviousBlocks(in, chain, p0, p1, p2, p3);
    StoreBlocks(out, w[0] ^ p0, w[1] ^ p1, w[2] ^ p2, w[3] ^ p3);
    std::memcpy(chain, last, 16);
  }
  return steps * kStepBlocks;
}

template <typename P, typename V, int kGroups, int kRoundsPerTurn, bool kBroadcastKeys = false>
size_t CbcDecryptTurns(const uint8_t* in, uint8_t* out, size_t blocks, const uint32_t* rk,
                       uint8_t* chain) {
  if constexpr (kBroadcastKeys) {
    BroadcastKeyTable<V> table;
    BroadcastKeys(rk, table);
    const size_t done =
        CbcDecryptTurnsWith<P, V, kGroups, kRoundsPerTurn>(in, out, blocks, table.words, chain);
    SecureWipe(&table, sizeof table);
    return done;
  } else {
    return CbcDecryptTurnsWith<P, V, kGroups, kRoundsPerTurn>(in, out, blocks, rk, chain);
  }
}

// The record of kGroups groups of V taking turns under policy P, with the
// rounds per turn of each direction (CBC decryption takes decryption's).
template <typename P, typename V, int kGroups, int kEncryptRoundsPerTurn, int kDecryptRoundsPerTurn>
constexpr BlockKernel TurnsKernelOf() {
  return {EcbTurns<P, V, kGroups, true, kEncryptRoundsPerTurn>,
          EcbTurns<P, V, kGroups, false, kDecryptRoundsPerTurn>,
          CbcDecryptTurns<P, V, kGroups, kDecryptRoundsPerTurn>,
          kGroups * kBlocksPerWord<V>,
          kGroups * kBlocksPerWord<V>,
          P::kPreRotatedKeys};
}

// A record whose directions take turns over different numbers of groups
// (CBC decryption takes decryption's), the key words from a
// BroadcastKeyTable.
template <typename P, typename V, int kEncryptGroups, int kEncryptRoundsPerTurn, int kDecryptGroups,
          int kDecryptRoundsPerTurn>
constexpr BlockKernel PairedTurnsKernelOf() {
  return {EcbTurns<P, V, kEncryptGroups, true, kEncryptRoundsPerTurn, true>,
          EcbTurns<P, V, kDecryptGroups, false, kDecryptRoundsPerTurn, true>,
          CbcDecryptTurns<P, V, kDecryptGroups, kDecryptRoundsPerTurn, true>,
          kEncryptGroups * kBlocksPerWord<V>,
          kDecryptGroups * kBlocksPerWord<V>,
          P::kPreRotatedKeys};
}

}  // namespace
}  // namespace ORV_ISA
}  // namespace orv

#endif  // ORV_CIPHER_GROUP_TURNS_H
