// Every published vector, in both directions. Vector files are in library
// byte order: blocks pass unchanged, key bytes are reversed for our key text.
#include <gtest/gtest.h>

#include "tests/cipher/block_paths.h"
#include "tests/cipher/prepared_key.h"
#include "tests/support/vector_file.h"

namespace orv::test {
namespace {

struct KnownAnswerFile {
  const char* name;
  size_t expectedCount;
};

class KnownAnswerTest : public ::testing::TestWithParam<KnownAnswerFile> {};

TEST_P(KnownAnswerTest, EveryVectorOnEveryBlockPath) {
  const VectorFile file = LoadVectorFile(GetParam().name, {"KEY", "PT", "CT"});
  ASSERT_EQ(file.error, "");
  ASSERT_EQ(file.vectors.size(), GetParam().expectedCount);

  for (const BlockPath& path : BlockPaths()) {
    if (!path.available) {
      ADD_FAILURE() << "block path " << path.name << " cannot run on this machine";
      continue;
    }
    SCOPED_TRACE("block path " + std::string(path.name));
    for (const Vector& v : file.vectors) {
      SCOPED_TRACE(v.where);
      KeyInstance key;
      ASSERT_EQ(PrepareFromBytes(&key, Reversed(v.at("KEY"))), 1);
      const Bytes& pt = v.at("PT");
      const Bytes& ct = v.at("CT");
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
}

INSTANTIATE_TEST_SUITE_P(Published, KnownAnswerTest,
                         ::testing::Values(KnownAnswerFile{"nessie-serpent.txt", 966},
                                           KnownAnswerFile{"botan-serpent-ecb.txt", 1047}),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

}  // namespace
}  // namespace orv::test
