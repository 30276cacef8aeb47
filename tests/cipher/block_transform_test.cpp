/*
 * Checks the single-block cipher routines against each other, with no published vectors:
 * decryption must undo encryption, and the inverse linear transform must undo the forward one.
 * Misaligned and in-place calls must give the bytes of an aligned call with separate buffers. Each
 * test seeds its own generator and draws its tables and inputs from it, so the order of draws
 * fixes the data.
 */
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "cipher/bitslice.h"
#include "cipher/serpent.h"
#include "tests/support/random_seed.h"

namespace orv {
namespace {

// The array sits in a struct so that MakeTable can return it by value.
struct RandomTable {
  uint32_t words[kRoundKeyWords];
};

RandomTable MakeTable(std::mt19937& rng) {
  RandomTable t;
  for (uint32_t& w : t.words) w = rng();
  return t;
}

void RandomBytes(std::mt19937& rng, uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(rng());
}

// Any 132 words serve as a table, not only those a key schedule makes.
TEST(BlockTransform, DecryptUndoesEncryptForArbitraryTables) {
  std::mt19937 rng(test::TestSeed("DecryptUndoesEncrypt"));
  for (int round = 0; round < 200; ++round) {
    const RandomTable table = MakeTable(rng);
    uint8_t block[16], cipher[16], back[16];
    RandomBytes(rng, block, sizeof block);
    SerpentEncrypt(block, cipher, table.words);
    SerpentDecrypt(cipher, back, table.words);
    ASSERT_EQ(std::memcmp(block, back, 16), 0) << "round " << round;
    // Two routines that merely copied their input would pass the round trip above; this rules them
    // out.
    ASSERT_NE(std::memcmp(block, cipher, 16), 0) << "round " << round;
  }
}

using BlockFn = void (*)(const uint8_t*, uint8_t*, const uint32_t*);

TEST(BlockTransform, InPlaceAndMisalignedBlocksMatchAlignedSeparateOnes) {
  std::mt19937 rng(test::TestSeed("InPlaceAndMisaligned"));
  const RandomTable table = MakeTable(rng);
  for (BlockFn fn : {BlockFn{SerpentEncrypt}, BlockFn{SerpentDecrypt}}) {
    alignas(16) uint8_t input[16], expected[16];
    RandomBytes(rng, input, sizeof input);
    fn(input, expected, table.words);

    for (size_t offset = 0; offset < 4; ++offset) {
      // With 16-byte alignment the offset is the real misalignment. Source and target offsets pair
      // as 0/3, 1/2, 2/1 and 3/0, so they always differ, and the furthest block ends at byte 19 of
      // 24.
      alignas(16) uint8_t source[24], target[24];
      std::memcpy(source + offset, input, 16);
      fn(source + offset, target + (3 - offset), table.words);
      EXPECT_EQ(std::memcmp(target + (3 - offset), expected, 16), 0)
          << "separate, offset " << offset;

      // Runs last because it overwrites the source block.
      fn(source + offset, source + offset, table.words);
      EXPECT_EQ(std::memcmp(source + offset, expected, 16), 0) << "in place, offset " << offset;
    }
  }
}

TEST(BlockTransform, InverseLinearTransformUndoesItWithTheTopBitsTakingPart) {
  std::mt19937 rng(test::TestSeed("InverseLinearTransform"));
  for (int i = 0; i < 1000; ++i) {
    // Half the rounds force bit 31 on, where a signed shift would smear it.
    const uint32_t top = i % 2 ? 0x80000000u : 0u;
    uint32_t x[4] = {uint32_t(rng()) | top, uint32_t(rng()) | top, uint32_t(rng()) | top,
                     uint32_t(rng()) | top};
    // The transforms change their arguments, so x stays as the reference.
    uint32_t y[4] = {x[0], x[1], x[2], x[3]};
    LinearTransform(y[0], y[1], y[2], y[3]);
    InverseLinearTransform(y[0], y[1], y[2], y[3]);
    ASSERT_EQ(std::memcmp(x, y, sizeof x), 0) << i;
  }
}

}  // namespace
}  // namespace orv
