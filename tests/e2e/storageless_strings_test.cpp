// Hosts whose strings have no storage (null in word 2): the class writes
// nothing into an empty result that has nowhere to hold it, and reads a
// string without storage as empty whatever its length word says.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/plugin_fixture.h"

namespace orv::e2e {
namespace {

const std::string kKey = Pattern(16, 0x52, 5);
const std::string kIv = Pattern(16, 0x0B, 9);

struct Pieces {
  const char* name;
  int32_t mode;
  bool decrypt;
  std::vector<int> lengths;  // bytes fed per call, in order
};

std::ostream& operator<<(std::ostream& out, const Pieces& pieces) { return out << pieces.name; }

// Each sequence asks for at least one 0-byte result (nothing held, under a
// block in), and goes on past it so a damaged carry or register shows.
const Pieces kSequences[] = {
    {"EcbEmptyFirst", kModeEcb, false, {0, 16}},
    {"EcbShortThenRest", kModeEcb, false, {5, 11, 32}},
    {"CbcEmptyBetweenBlocks", kModeCbc, false, {16, 0, 32, 0}},
    {"CbcShortPieces", kModeCbc, false, {3, 4, 9, 0, 16}},
    {"DecryptEmptyFirst", kModeCbc, true, {0, 32}},
    {"DecryptShortThenRest", kModeEcb, true, {15, 1, 0}},
};

class EmptyResultWithoutStorage : public PluginTest, public ::testing::WithParamInterface<Pieces> {
 protected:
  // Every result in order ("<nil>" for nil), then what the Finish call holds.
  std::vector<Text> Run(const Pieces& pieces) {
    HostObject serpent = Make(kKey, kKeyTypeBoth, pieces.mode, kIv);
    const std::string data = Pattern(256, 0x11, 13);
    std::vector<Text> results;
    std::size_t at = 0;
    for (int length : pieces.lengths) {
      const std::string piece = data.substr(at, static_cast<std::size_t>(length));
      at += static_cast<std::size_t>(length);
      results.push_back(pieces.decrypt ? serpent.decrypt(piece) : serpent.encrypt(piece));
    }
    results.push_back(pieces.decrypt ? serpent.finishDecrypt() : serpent.finishEncrypt());
    return results;
  }
};

// The same calls on an ordinary host are the reference.
TEST_P(EmptyResultWithoutStorage, BehavesAsOnAHostWithStorage) {
  const std::vector<Text> reference = Run(GetParam());
  HostOptions storageless;
  storageless.storagelessEmptyStrings = true;
  Load(storageless);
  const std::vector<Text> results = Run(GetParam());
  ASSERT_EQ(results.size(), reference.size());
  for (std::size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results[i].has_value(), reference[i].has_value()) << "call " << i;
    EXPECT_EQ(Hex(results[i].value_or("")), Hex(reference[i].value_or(""))) << "call " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Plugin, EmptyResultWithoutStorage, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

// A string with no storage and a positive length, in each place a string goes.
class StorageWithoutBytes : public PluginTest {};

TEST_F(StorageWithoutBytes, DataReadsAsEmpty) {
  HostObject serpent = Make(kKey, kKeyTypeBoth, kModeCbc, kIv);
  standin::OwnedString hollow = host_->makeStorageless(48);
  for (bool decrypt : {false, true}) {
    standin::OwnedString out = decrypt ? serpent.decrypt(hollow) : serpent.encrypt(hollow);
    ASSERT_FALSE(out.isNil()) << (decrypt ? "decrypt" : "encrypt");
    EXPECT_EQ(out.bytes().size(), 0u) << (decrypt ? "decrypt" : "encrypt");
  }
  EXPECT_EQ(serpent.finishEncrypt(), std::nullopt) << "bytes were taken into the carry";
  EXPECT_EQ(serpent.finishDecrypt(), std::nullopt) << "bytes were taken into the carry";
  // The register is untouched: the next block is the first block under kIv.
  const std::string block = Pattern(16, 0x70, 1);
  EXPECT_EQ(Hex(serpent.encrypt(block).value_or("<nil>")), Hex(CbcEncrypt(kKey, kIv, block)));
}

TEST_F(StorageWithoutBytes, KeyAndIvReadAsEmpty) {
  const std::string block = Pattern(16, 0x21, 3);
  // What an empty key and an empty IV mean, through the ordinary constructor.
  const Text expected = Make(std::string(), 0, kModeCbc, std::string()).encrypt(block);
  standin::OwnedString hollowKey = host_->makeStorageless(16);
  standin::OwnedString hollowIv = host_->makeStorageless(16);
  HostObject serpent = host_->newObject();
  serpent.construct(hollowKey, 0, kModeCbc, hollowIv);
  EXPECT_EQ(Hex(serpent.encrypt(block).value_or("<nil>")), Hex(expected.value_or("<nil>")));
}

}  // namespace
}  // namespace orv::e2e
