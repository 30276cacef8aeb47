#include <cstdio>
#include <cstring>
#include <memory>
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

// Digits of every kind in both cases, so that each length below puts letters
// and decimals at different places within the groups of eight.
const std::string k64Mixed = "0123456789abcdefABCDEF9f8E7d6C5b4A3210FEDCBAfedcba0123456789aB0c";

// An independent model: walk the taken digits from the last one, four bits
// each, word n/8 getting nibble n%8.
std::vector<uint32_t> ModelWords(const std::string& digits) {
  std::vector<uint32_t> words((digits.size() + 7) / 8, 0);
  for (size_t n = 0; n < digits.size(); ++n) {
    const char c = digits[digits.size() - 1 - n];
    const uint32_t value = static_cast<uint32_t>(std::stoul(std::string(1, c), nullptr, 16));
    words[n / 8] |= value << (4 * (n % 8));
  }
  return words;
}

// The text is given in a heap block of exactly m characters with no
// terminator: under the address sanitizer any read past the m taken
// characters is an error, which matters most for lengths that are not a
// multiple of eight digits.
TEST(HexToWords, EveryLengthUpTo256BitsGroupsFromTheEndAndReadsOnlyMCharacters) {
  for (int32_t bits = 1; bits <= 256; ++bits) {
    const size_t m = static_cast<size_t>((bits + 3) / 4);
    std::unique_ptr<char[]> text(new char[m]);
    std::memcpy(text.get(), k64Mixed.data(), m);
    std::vector<uint32_t> words(10, kUntouched);
    const std::vector<uint32_t> expected = ModelWords(k64Mixed.substr(0, m));
    ASSERT_EQ(HexToWords(bits, text.get(), words.data()), static_cast<int32_t>(expected.size()))
        << bits << " bits";
    for (size_t i = 0; i < expected.size(); ++i)
      EXPECT_EQ(words[i], expected[i]) << bits << " bits, word " << i;
    for (size_t i = expected.size(); i < words.size(); ++i)
      EXPECT_EQ(words[i], kUntouched) << bits << " bits, word " << i;
  }
}

// Characters just outside the digit ranges, their images under the case bit
// and under the top bit: one of each at every place of a 64- and a 10-digit
// text must refuse it.
TEST(HexToWords, ANearMissAtAnyTakenPlaceRefusesAndWritesNothing) {
  const std::string nearMisses = "/:@G`g\x10\x19\xB0\xC1\xE6";
  for (int32_t bits : {256, 40}) {
    const size_t m = static_cast<size_t>((bits + 3) / 4);
    for (size_t pos = 0; pos < m; ++pos) {
      for (char bad : nearMisses) {
        std::string text = k64Mixed.substr(0, m);
        text[pos] = bad;
        std::vector<uint32_t> words(10, kUntouched);
        EXPECT_EQ(HexToWords(bits, text.c_str(), words.data()), -1)
            << bits << " bits, place " << pos << ", character " << static_cast<int>(bad);
        for (size_t i = 0; i < words.size(); ++i) EXPECT_EQ(words[i], kUntouched) << "word " << i;
      }
    }
  }
}

// The terminator at each place of the taken characters, in a heap block that
// ends right after it: the text is short and must be refused without reading
// past its end.
TEST(HexToWords, TheTerminatorAtAnyTakenPlaceRefusesWithoutReadingPastIt) {
  for (int32_t bits : {256, 40, 28}) {
    const size_t m = static_cast<size_t>((bits + 3) / 4);
    for (size_t pos = 0; pos < m; ++pos) {
      std::unique_ptr<char[]> text(new char[pos + 1]);
      std::memcpy(text.get(), k64Mixed.data(), pos);
      text[pos] = '\0';
      std::vector<uint32_t> words(10, kUntouched);
      EXPECT_EQ(HexToWords(bits, text.get(), words.data()), -1) << bits << " bits, place " << pos;
      for (size_t i = 0; i < words.size(); ++i) EXPECT_EQ(words[i], kUntouched) << "word " << i;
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
