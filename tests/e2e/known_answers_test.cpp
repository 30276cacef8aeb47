// Known answers through the whole path: host, class, object, mode layer and
// cipher, mapped onto our conventions by the same adapter as the block-path
// driver. The published NESSIE vectors are skipped where the published files
// are not beside the project; the project's own never are.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/plugin_fixture.h"
#include "tests/support/published_vectors.h"

namespace orv::e2e {
namespace {

std::string AsText(const test::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

class KnownAnswers : public PluginTest {
 protected:
  // NESSIE, the published file the whole path is held to; every set.
  static constexpr test::PublishedFile kNessie = {
      "nessie_serpent.txt", test::VectorKind::KnownAnswer, test::ByteOrder::Library,
      test::Chaining::None, 3468};

  void SetUp() override {
    PluginTest::SetUp();
    file_ = test::LoadVectorFile(std::string("published/") + kNessie.name, FieldsOf(kNessie));
  }

  test::VectorFile file_;
};

TEST_F(KnownAnswers, NessieVectorsThroughTheClass) {
  if (file_.missing) GTEST_SKIP() << file_.error;
  ASSERT_EQ(file_.error, "");
  ASSERT_EQ(file_.vectors.size(), kNessie.vectors);
  for (const test::VectorCase& vector : test::CasesOf(kNessie, file_.vectors)) {
    const std::string key = AsText(vector.key);
    const std::string plain = AsText(vector.input);
    const std::string cipherText = AsText(vector.output);
    HostObject object = Make(key, kKeyTypeBoth, kModeEcb);
    EXPECT_EQ(Hex(object.encrypt(plain)), Hex(cipherText)) << vector.where;
    EXPECT_EQ(Hex(object.decrypt(cipherText)), Hex(plain)) << vector.where;
    host_->discardDeadStrings();
  }
}

// CBC over one block is the block transform of the plaintext XOR the IV
// reversed; a NESSIE vector gives the transform, so CBC is pinned without
// trusting the plug-in's own ECB.
TEST_F(KnownAnswers, CbcFirstBlockUsesTheIvReversed) {
  if (file_.missing) GTEST_SKIP() << file_.error;
  ASSERT_EQ(file_.error, "");
  const std::vector<test::VectorCase> vectors = test::CasesOf(kNessie, file_.vectors);
  for (int checked = 0; checked < 8; ++checked) {
    const test::VectorCase& vector = vectors.at(checked);
    const std::string iv = Pattern(16, 0x5C + 11 * checked, 17);
    const std::string key = AsText(vector.key);
    const std::string plain = Xor(AsText(vector.input), Reversed(iv));
    HostObject object = Make(key, kKeyTypeBoth, kModeCbc, iv);
    EXPECT_EQ(Hex(object.encrypt(plain)), Hex(AsText(vector.output))) << vector.where;
  }
}

// The project's own known answers, which every clone has: every key length,
// ECB and CBC, each direction on an object that prepared only its key, as a
// host program would use the class.
class OwnKnownAnswers : public PluginTest,
                        public ::testing::WithParamInterface<test::PublishedFile> {};

TEST_P(OwnKnownAnswers, EveryKeyLengthBothDirections) {
  const test::PublishedFile& own = GetParam();
  const test::VectorFile file = test::LoadOwnVectorFile(own.name, FieldsOf(own));
  ASSERT_EQ(file.error, "");
  ASSERT_EQ(file.vectors.size(), own.vectors);
  const int32_t mode = own.chaining == test::Chaining::None ? kModeEcb : kModeCbc;
  for (const test::VectorCase& vector : test::CasesOf(own, file.vectors)) {
    const std::string key = AsText(vector.key);
    // The register starts as the IV byte-reversed.
    const std::string iv = Reversed(AsText(vector.chain));
    const std::string plain = AsText(vector.input);
    const std::string cipherText = AsText(vector.output);
    HostObject encrypter = Make(key, kKeyTypeEncrypt, mode, iv);
    EXPECT_EQ(Hex(encrypter.encrypt(plain)), Hex(cipherText)) << vector.where;
    HostObject decrypter = Make(key, kKeyTypeDecrypt, mode, iv);
    EXPECT_EQ(Hex(decrypter.decrypt(cipherText)), Hex(plain)) << vector.where;
    host_->discardDeadStrings();
  }
}

INSTANTIATE_TEST_SUITE_P(Plugin, OwnKnownAnswers, ::testing::ValuesIn(test::OwnKnownAnswerFiles()),
                         [](const ::testing::TestParamInfo<test::PublishedFile>& info) {
                           return std::string(info.param.name).substr(0, 3);
                         });

}  // namespace
}  // namespace orv::e2e
