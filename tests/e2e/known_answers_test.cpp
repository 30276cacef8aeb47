// Published NESSIE vectors through the whole path: host, class, object, mode
// layer and cipher. Our key bytes are the vector's key bytes reversed; blocks
// pass unchanged.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/plugin_fixture.h"
#include "tests/support/vector_file.h"

namespace orv::e2e {
namespace {

std::string AsText(const test::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

using KnownAnswers = PluginTest;

TEST_F(KnownAnswers, NessieVectorsThroughTheClass) {
  const test::VectorFile file = test::LoadVectorFile("nessie-serpent.txt", {"KEY", "PT", "CT"});
  ASSERT_TRUE(file.error.empty()) << file.error;
  ASSERT_FALSE(file.vectors.empty());
  for (const test::Vector& vector : file.vectors) {
    const std::string key = AsText(test::Reversed(vector.at("KEY")));
    const std::string plain = AsText(vector.at("PT"));
    const std::string cipherText = AsText(vector.at("CT"));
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
  const test::VectorFile file = test::LoadVectorFile("nessie-serpent.txt", {"KEY", "PT", "CT"});
  ASSERT_TRUE(file.error.empty()) << file.error;
  int checked = 0;
  for (const test::Vector& vector : file.vectors) {
    if (checked == 8) break;
    const std::string iv = Pattern(16, 0x5C + 11 * checked, 17);
    const std::string key = AsText(test::Reversed(vector.at("KEY")));
    const std::string plain = Xor(AsText(vector.at("PT")), Reversed(iv));
    HostObject object = Make(key, kKeyTypeBoth, kModeCbc, iv);
    EXPECT_EQ(Hex(object.encrypt(plain)), Hex(AsText(vector.at("CT")))) << vector.where;
    ++checked;
  }
}

}  // namespace
}  // namespace orv::e2e
