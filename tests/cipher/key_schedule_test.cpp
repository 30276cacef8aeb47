#include <cstring>
#include <ostream>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "cipher/serpent.h"
#include "tests/support/random_seed.h"

namespace orv {
namespace {

KeyInstance FilledRecord(uint8_t pattern) {
  KeyInstance key;
  std::memset(&key, pattern, sizeof key);
  return key;
}

bool SameBytes(const KeyInstance& a, const KeyInstance& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Both tables: a pre-rotated form left from an earlier key would encrypt
// under that key on the vector paths while the single-block code used the new one.
bool SameRoundKeys(const KeyInstance& a, const KeyInstance& b) {
  return std::memcmp(a.roundKeys, b.roundKeys, sizeof a.roundKeys) == 0 &&
         std::memcmp(a.preRotatedKeys, b.preRotatedKeys, sizeof a.preRotatedKeys) == 0;
}

struct RefusalCase {
  int32_t direction;  // passed through the 8-bit parameter
  int32_t bits;
  int32_t result;
};

class PrepareKeyRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PrepareKeyRefusals, RefusedArgumentsLeaveTheRecordUntouched) {
  const RefusalCase& c = GetParam();
  const std::string text(64, 'A');
  KeyInstance key = FilledRecord(0x5C);
  const KeyInstance before = key;
  EXPECT_EQ(PrepareKey(&key, static_cast<uint8_t>(c.direction), c.bits, text.c_str()), c.result);
  EXPECT_TRUE(SameBytes(key, before));
}

INSTANTIATE_TEST_SUITE_P(Table, PrepareKeyRefusals,
                         ::testing::Values(RefusalCase{2, 128, -1}, RefusalCase{255, 128, -1},
                                           RefusalCase{0, 0, -2}, RefusalCase{1, -8, -2},
                                           RefusalCase{0, 257, -2}, RefusalCase{2, 0, -1}));

TEST(PrepareKey, OnlyTheLowEightBitsOfTheDirectionCount) {
  const std::string text(32, '7');
  for (int32_t wide : {256, 257}) {
    KeyInstance key = FilledRecord(0);
    EXPECT_EQ(PrepareKey(&key, static_cast<uint8_t>(wide), 128, text.c_str()), 1);
    EXPECT_EQ(key.direction, wide & 0xFF);
  }
}

TEST(PrepareKey, BothDirectionsGiveTheSameKeyWordsAndRoundKeys) {
  const char* text = "00112233445566778899AABBCCDDEEFF";
  KeyInstance enc = FilledRecord(0), dec = FilledRecord(0);
  ASSERT_EQ(PrepareKey(&enc, DirEncrypt, 128, text), 1);
  ASSERT_EQ(PrepareKey(&dec, DirDecrypt, 128, text), 1);
  EXPECT_EQ(enc.direction, DirEncrypt);
  EXPECT_EQ(dec.direction, DirDecrypt);
  EXPECT_EQ(std::memcmp(enc.keyWords, dec.keyWords, 4 * sizeof(uint32_t)), 0);
  EXPECT_TRUE(SameRoundKeys(enc, dec));
}

TEST(PrepareKey, RefusedTextStoresDirectionLengthAndTextButKeepsTheOldKey) {
  KeyInstance key = FilledRecord(0);
  ASSERT_EQ(PrepareKey(&key, DirEncrypt, 128, "000102030405060708090A0B0C0D0E0F"), 1);
  const KeyInstance prepared = key;

  for (const char* bad : {"0001020304050607", "000102030405060708090A0B0C0D0E0G"}) {
    SCOPED_TRACE(bad);
    key = prepared;
    EXPECT_EQ(PrepareKey(&key, DirDecrypt, 128, bad), -2);
    EXPECT_EQ(key.direction, DirDecrypt);
    EXPECT_EQ(key.keyLength, 128);
    EXPECT_STREQ(key.keyText, bad);
    EXPECT_EQ(std::memcmp(key.keyWords, prepared.keyWords, sizeof key.keyWords), 0);
    EXPECT_TRUE(SameRoundKeys(key, prepared));
  }
}

TEST(PrepareKey, KeyTextFieldKeepsAtMost65CharactersZeroPadded) {
  KeyInstance key = FilledRecord(0x33);
  ASSERT_EQ(PrepareKey(&key, DirEncrypt, 8, "AB"), 1);
  EXPECT_EQ(std::string(key.keyText, 2), "AB");
  for (size_t i = 2; i < sizeof key.keyText; ++i) EXPECT_EQ(key.keyText[i], '\0') << i;

  const std::string longText(70, 'C');
  ASSERT_EQ(PrepareKey(&key, DirEncrypt, 8, longText.c_str()), 1);
  EXPECT_EQ(std::string(key.keyText, sizeof key.keyText), std::string(65, 'C'));
}

// The padded key, computed independently: the number the first m digits
// spell, cut to its L low bits, with bit L set below 256 bits. Handing that
// number to the schedule as a full 256-bit key (which adds no bit) must give
// the same round keys as the short key.
std::string PaddedKeyText(const std::string& text, int bits) {
  const int digits = (bits + 3) / 4;
  bool value[260] = {};
  for (int d = 0; d < digits; ++d) {
    const char c = text[digits - 1 - d];
    const int nibble = c <= '9' ? c - '0' : (c | 32) - 'a' + 10;
    for (int b = 0; b < 4; ++b) value[4 * d + b] = (nibble >> b) & 1;
  }
  for (int b = bits; b < 260; ++b) value[b] = false;
  if (bits < 256) value[bits] = true;
  std::string out(64, '0');
  for (int d = 0; d < 64; ++d) {
    const int nibble =
        value[4 * d] | value[4 * d + 1] << 1 | value[4 * d + 2] << 2 | value[4 * d + 3] << 3;
    out[63 - d] = "0123456789ABCDEF"[nibble];
  }
  return out;
}

TEST(PrepareKey, ShortKeysArePaddedWithOneBitAboveTheirLength) {
  std::mt19937 rng(test::TestSeed("ShortKeysArePadded"));
  const std::string digits = "0123456789abcdefABCDEF";
  for (int bits = 1; bits <= 256; ++bits) {
    SCOPED_TRACE("bits " + std::to_string(bits));
    std::string text;
    for (int i = 0; i < (bits + 3) / 4; ++i) text += digits[rng() % digits.size()];
    // Whatever follows the digits the length needs has no effect.
    const std::string trailing = text + "xyz!" + digits;

    // Differently filled records: words the length does not need are never used.
    KeyInstance shortKey = FilledRecord(0xFF), reference = FilledRecord(0x00);
    ASSERT_EQ(PrepareKey(&shortKey, DirEncrypt, bits, trailing.c_str()), 1);
    ASSERT_EQ(PrepareKey(&reference, DirEncrypt, 256, PaddedKeyText(text, bits).c_str()), 1);
    EXPECT_TRUE(SameRoundKeys(shortKey, reference));
  }
}

TEST(PrepareKey, PreparingAgainLeavesNothingOfTheEarlierKey) {
  const char* first = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";
  const char* second = "0123";
  KeyInstance reused = FilledRecord(0), fresh = FilledRecord(0);
  ASSERT_EQ(PrepareKey(&reused, DirEncrypt, 256, first), 1);
  ASSERT_EQ(PrepareKey(&reused, DirDecrypt, 16, second), 1);
  ASSERT_EQ(PrepareKey(&fresh, DirDecrypt, 16, second), 1);
  EXPECT_TRUE(SameRoundKeys(reused, fresh));
  EXPECT_EQ(reused.keyLength, 16);
}

// The pair must leave both records exactly as two separate preparations
// would, including the bytes a preparation leaves alone (key words beyond the
// length, padding), so each side starts from differently filled records.
struct PairCase {
  const char* name;
  int32_t bits;
  std::string text;
  int32_t result;
};

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

class PrepareKeyPairMatchesTwoPreparations : public ::testing::TestWithParam<PairCase> {};

TEST_P(PrepareKeyPairMatchesTwoPreparations, ByteForByte) {
  const PairCase& c = GetParam();
  KeyInstance pairEnc = FilledRecord(0xA5), pairDec = FilledRecord(0x3C);
  KeyInstance soloEnc = pairEnc, soloDec = pairDec;

  EXPECT_EQ(PrepareKeyPair(&pairEnc, &pairDec, c.bits, c.text.c_str()), c.result);
  EXPECT_EQ(PrepareKey(&soloEnc, DirEncrypt, c.bits, c.text.c_str()), c.result);
  EXPECT_EQ(PrepareKey(&soloDec, DirDecrypt, c.bits, c.text.c_str()), c.result);
  EXPECT_TRUE(SameBytes(pairEnc, soloEnc)) << "encryption record";
  EXPECT_TRUE(SameBytes(pairDec, soloDec)) << "decryption record";
}

const std::string kDigits64 = "0123456789ABCDEFfedcba9876543210A1B2C3D4E5F60718293A4B5C6D7E8F90";

INSTANTIATE_TEST_SUITE_P(
    Table, PrepareKeyPairMatchesTwoPreparations,
    ::testing::Values(PairCase{"OneBit", 1, "1", 1}, PairCase{"ThirteenBits", 13, "FFFF", 1},
                      PairCase{"FortyBits", 40, kDigits64.substr(0, 10), 1},
                      PairCase{"SixteenBytes", 128, kDigits64.substr(0, 32), 1},
                      PairCase{"ThirtyOneBytes", 248, kDigits64.substr(0, 62), 1},
                      PairCase{"ThirtyTwoBytes", 256, kDigits64, 1},
                      PairCase{"TextTooShort", 128, "0123", -2},
                      PairCase{"NotADigit", 64, "0123456789ABCDEX", -2},
                      PairCase{"LengthZero", 0, "00", -2},
                      PairCase{"LengthTooLong", 257, kDigits64 + "0", -2}),
    [](const ::testing::TestParamInfo<PairCase>& info) { return std::string(info.param.name); });

// Refused texts keep the earlier round keys, so the pair must not copy the
// encryption record's table over a decryption record that held another key.
TEST(PrepareKeyPair, RefusedTextKeepsEachRecordsOwnEarlierKey) {
  KeyInstance enc = FilledRecord(0), dec = FilledRecord(0);
  ASSERT_EQ(PrepareKey(&enc, DirEncrypt, 128, kDigits64.c_str()), 1);
  ASSERT_EQ(PrepareKey(&dec, DirDecrypt, 256, kDigits64.c_str()), 1);
  const KeyInstance encBefore = enc, decBefore = dec;
  EXPECT_EQ(PrepareKeyPair(&enc, &dec, 128, "not hex at all, not at all......"), -2);
  EXPECT_TRUE(SameRoundKeys(enc, encBefore));
  EXPECT_TRUE(SameRoundKeys(dec, decBefore));
  EXPECT_EQ(dec.direction, DirDecrypt);
  EXPECT_EQ(dec.keyLength, 128);
}

}  // namespace
}  // namespace orv
