// Every published vector, in both directions. Vector files are in library
// byte order: blocks pass unchanged, key bytes are reversed for our key text.
#include <tuple>

#include <gtest/gtest.h>

#include "tests/cipher/block_paths.h"
#include "tests/cipher/prepared_key.h"
#include "tests/support/vector_file.h"

namespace orv::test {
namespace {

// Each test pairs one vector file with one block path, loads the file, and for every entry
// prepares the key and runs the text through the path in both directions. Decryption starts from
// the file's ciphertext, not from what encryption just produced, so each direction is judged on
// its own. The expected count makes a file that yields fewer entries fail instead of passing with
// less checked.
struct KnownAnswerFile {
  const char* name;
  size_t expectedCount;
};

class KnownAnswerTest : public ::testing::TestWithParam<std::tuple<KnownAnswerFile, size_t>> {};

TEST_P(KnownAnswerTest, EveryVectorOnTheBlockPath) {
  const KnownAnswerFile& vectors = std::get<0>(GetParam());
  const BlockPath path = BlockPathAt(std::get<1>(GetParam()));
  ORV_SKIP_UNLESS_PATH_RUNS_HERE(path);
  const VectorFile file = LoadVectorFile(vectors.name, {"KEY", "PT", "CT"});
  ASSERT_EQ(file.error, "");
  ASSERT_EQ(file.vectors.size(), vectors.expectedCount);
  for (const Vector& v : file.vectors) {
    SCOPED_TRACE(v.where);
    KeyInstance key;
    ASSERT_EQ(PrepareFromBytes(&key, Reversed(v.at("KEY"))), 1);
    const Bytes& pt = v.at("PT");
    const Bytes& ct = v.at("CT");
    // The output buffer and the block count both come from the plaintext, so a shorter ciphertext
    // would be read past its end by the decryption below.
    ASSERT_EQ(pt.size(), ct.size());
    ASSERT_EQ(pt.size() % kBlockBytes, 0u);
    const size_t blocks = pt.size() / kBlockBytes;

    Bytes out(pt.size());
    path.encrypt(pt.data(), out.data(), blocks, key.roundKeys);
    EXPECT_EQ(ToHex(out), ToHex(ct));
    path.decrypt(ct.data(), out.data(), blocks, key.roundKeys);
    EXPECT_EQ(ToHex(out), ToHex(pt));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Published, KnownAnswerTest,
    ::testing::Combine(::testing::Values(KnownAnswerFile{"nessie-serpent.txt", 966},
                                         KnownAnswerFile{"botan-serpent-ecb.txt", 1047}),
                       ::testing::ValuesIn(BlockPathIndices())),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so "nessie-serpent.txt" becomes
      // "nessie_serpent_txt" before the path's name is added.
      std::string n = std::get<0>(info.param).name;
      for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return n + "_" + BlockPathTestName(std::get<1>(info.param));
    });

}  // namespace
}  // namespace orv::test
