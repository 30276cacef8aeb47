#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cipher/serpent.h"

namespace orv {
namespace {

constexpr uint32_t kUntouched = 0xDEADBEEFu;

TEST(BytesToHex, EveryByteValueGivesTwoCapitalDigitsAndNothingMore) {
  for (int value = 0; value < 256; ++value) {
    const uint8_t byte = static_cast<uint8_t>(value);
    char out[4] = {'#', '#', '#', '#'};
    BytesToHex(&byte, out, 1);
    char expected[3];
    std::snprintf(expected, sizeof expected, "%02X", value);
    EXPECT_EQ(std::string(out, 2), expected) << value;
    EXPECT_EQ(out[2], '#') << "wrote past 2n characters";
  }
}

TEST(BytesToHex, KeepsByteOrderAndWritesNothingForNonPositiveCounts) {
  const uint8_t bytes[] = {0x00, 0x9A, 0xF0, 0x1B};
  char out[10];
  std::memset(out, '#', sizeof out);
  BytesToHex(bytes, out, 4);
  EXPECT_EQ(std::string(out, 9), "009AF01B#");

  for (int32_t count : {0, -1, -100}) {
    std::memset(out, '#', sizeof out);
    BytesToHex(bytes, out, count);
    EXPECT_EQ(std::string(out, sizeof out), std::string(sizeof out, '#')) << count;
  }
}

TEST(HexToWords, EveryCharacterIsJudgedAsAHexDigitOrRefused) {
  const std::string digits = "0123456789abcdefABCDEF";
  for (int c = 1; c < 256; ++c) {
    const char text[2] = {static_cast<char>(c), '\0'};
    uint32_t word = kUntouched;
    const int32_t result = HexToWords(4, text, &word);
    const size_t pos = digits.find(static_cast<char>(c));
    if (pos == std::string::npos) {
      EXPECT_EQ(result, -1) << "character " << c;
      EXPECT_EQ(word, kUntouched) << "character " << c;
    } else {
      EXPECT_EQ(result, 1) << "character " << c;
      EXPECT_EQ(word, pos < 16 ? pos : pos - 6) << "character " << c;
    }
  }
}

struct HexCase {
  const char* what;
  int32_t bits;
  std::string text;
  int32_t result;
  std::vector<uint32_t> words;  // expected words when result > 0
};

class HexToWordsCases : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexToWordsCases, ResultWordsAndNoWriteOnRefusal) {
  const HexCase& c = GetParam();
  std::vector<uint32_t> words(10, kUntouched);
  EXPECT_EQ(HexToWords(c.bits, c.text.c_str(), words.data()), c.result);
  const size_t written = c.result > 0 ? static_cast<size_t>(c.result) : 0;
  for (size_t i = 0; i < written; ++i) EXPECT_EQ(words[i], c.words.at(i)) << "word " << i;
  for (size_t i = written; i < words.size(); ++i) EXPECT_EQ(words[i], kUntouched) << "word " << i;
}

const std::string k32Digits = "0123456789ABCDEFFEDCBA9876543210";

INSTANTIATE_TEST_SUITE_P(
    Table, HexToWordsCases,
    ::testing::Values(
        HexCase{"zero bits read nothing", 0, "", 0, {}},
        HexCase{"zero bits ignore the text", 0, "not hex", 0, {}},
        HexCase{"negative length", -1, "00000000", -1, {}},
        HexCase{"negative length, empty text", -8, "", -1, {}},
        HexCase{"128 bits: word 0 from the last eight digits",
                128,
                k32Digits,
                4,
                {0x76543210u, 0xFEDCBA98u, 0x89ABCDEFu, 0x01234567u}},
        HexCase{"lower case equals capitals",
                128,
                "0123456789abcdeffedcba9876543210",
                4,
                {0x76543210u, 0xFEDCBA98u, 0x89ABCDEFu, 0x01234567u}},
        HexCase{"40 bits: a short leading group", 40, "0123456789", 2, {0x23456789u, 0x01u}},
        HexCase{"13 bits: four digits, all 16 bits kept", 13, "FFFF", 1, {0xFFFFu}},
        HexCase{"only the first m digits count", 32, "0123456789", 1, {0x01234567u}},
        HexCase{"a non-digit after the first m is ignored", 8, "7fZZ", 1, {0x7Fu}},
        HexCase{"256 bits",
                256,
                k32Digits + k32Digits,
                8,
                {0x76543210u, 0xFEDCBA98u, 0x89ABCDEFu, 0x01234567u, 0x76543210u, 0xFEDCBA98u,
                 0x89ABCDEFu, 0x01234567u}},
        HexCase{"one character short", 16, "123", -1, {}}, HexCase{"empty text", 8, "", -1, {}},
        HexCase{"leading blank", 16, " 123", -1, {}}, HexCase{"plus sign", 16, "+123", -1, {}},
        HexCase{"minus sign", 16, "-123", -1, {}}, HexCase{"hex prefix", 16, "0x12", -1, {}},
        HexCase{"letter past F", 16, "12G4", -1, {}},
        HexCase{"blank in the middle", 16, "12 4", -1, {}},
        HexCase{"byte of 128 or more", 16, "12\xC3\xA9", -1, {}},
        HexCase{"non-digit in the last taken place", 128, k32Digits.substr(0, 31) + "g", -1, {}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace orv
