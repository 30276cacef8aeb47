// What the host sees at load: the lookups in order, the version call, the
// class record and its method table, and what happens when entries are missing.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "object/serpent_data.h"
#include "tests/e2e/plugin_fixture.h"

namespace orv::e2e {
namespace {

// The golden list, one declaration per line.
std::vector<std::string> GoldenDeclarations() {
  std::ifstream in(ORV_SERPENT_METHODS);
  std::vector<std::string> declarations;
  for (std::string line; std::getline(in, line);) declarations.push_back(line);
  return declarations;
}

using Registration = PluginTest;

TEST_F(Registration, LooksUpEntriesInOrderAndAnnouncesVersionFirst) {
  const std::vector<std::string> expected = {
      "lookup RegisterPluginVersion", "RegisterPluginVersion 5", "lookup REALBuildString",
      "lookup REALLockString",        "lookup REALUnlockString", "lookup PluginRegisterClass",
      "PluginRegisterClass Serpent",
  };
  EXPECT_EQ(host_->events(), expected);
  EXPECT_EQ(host_->versionCalls(), std::vector<int32_t>{5});
  EXPECT_EQ(host_->registeredClasses().size(), 1u);
}

TEST_F(Registration, RecordDescribesTheClass) {
  const standin::ClassInfo info = host_->classInfo();
  EXPECT_EQ(info.version, 5);
  EXPECT_EQ(info.name, "Serpent");
  EXPECT_FALSE(info.superclass.has_value());
  EXPECT_EQ(info.instanceDataSize, static_cast<int32_t>(sizeof(SerpentData)));
  EXPECT_EQ(info.interfaces, "IEncryptionAlgorithm");
  const std::vector<std::string> golden = GoldenDeclarations();
  ASSERT_FALSE(golden.empty()) << "no declarations in " << ORV_SERPENT_METHODS;
  EXPECT_EQ(info.declarations, golden);  // byte for byte, in order

  const standin::ClassDefinition& record = host_->rawDefinition();
  EXPECT_EQ(record.methodCount, static_cast<int32_t>(golden.size()));
  EXPECT_NE(record.initializer, nullptr);
  EXPECT_NE(record.destructor, nullptr);
  EXPECT_EQ(record.properties, nullptr);
  EXPECT_EQ(record.propertyCount, 0);
  EXPECT_EQ(record.events, nullptr);
  EXPECT_EQ(record.eventCount, 0);
  EXPECT_EQ(record.eventInstances, nullptr);
  EXPECT_EQ(record.eventInstanceCount, 0);
  EXPECT_EQ(record.furtherTable, nullptr);
  EXPECT_EQ(record.furtherCount, 0);
  for (int32_t row = 0; row < record.methodCount; ++row) {
    EXPECT_NE(record.methods[row].routine, nullptr) << "row " << row + 1;
    EXPECT_EQ(record.methods[row].secondWord, nullptr) << "row " << row + 1;
  }
}

// The host writes where the instance data begins only after registration;
// routines that ignored it would scribble over the host's part of the object,
// which the stand-in host checks after every call.
class InstanceDataOffsets : public PluginTest, public ::testing::WithParamInterface<int32_t> {
 protected:
  void SetUp() override {
    HostOptions options;
    options.instanceDataOffset = GetParam();
    Load(options);
  }
};

TEST_P(InstanceDataOffsets, RoutinesFindTheirDataWhereTheHostSaid) {
  const std::string key = Pattern(16, 1, 1);
  const std::string plain = Pattern(32, 0x20, 1);
  HostObject object = Make(key, kKeyTypeBoth, kModeCbc, Pattern(16, 9, 2));
  const std::string cipherText = object.encrypt(plain + "tail").value();
  EXPECT_EQ(Hex(cipherText), Hex(CbcEncrypt(key, Pattern(16, 9, 2), plain)));
  EXPECT_EQ(object.finishEncrypt(), "tail");
  EXPECT_EQ(host_->rawDefinition().instanceDataOffset, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Plugin, InstanceDataOffsets, ::testing::Values(0, 8, 40, 200));

struct Withheld {
  std::string entry;
  bool classRegistered;
};

void PrintTo(const Withheld& w, std::ostream* os) { *os << "withheld " << w.entry; }

class WithheldEntries : public PluginTest, public ::testing::WithParamInterface<Withheld> {
 protected:
  void SetUp() override {}
};

// A host without an entry never leads the plug-in into a call through null:
// without the version entry the class still works; without a string entry,
// or without PluginRegisterClass, there is silently no class.
TEST_P(WithheldEntries, LoadsWithoutCallingThroughNull) {
  HostOptions options;
  options.withheldEntries = {GetParam().entry};
  standin::LoadResult loaded = standin::LoadPlugin(ORV_PLUGIN_PATH, options);
  if (!GetParam().classRegistered) {
    EXPECT_EQ(loaded.host, nullptr);
    EXPECT_NE(loaded.error.find("no class at all"), std::string::npos) << loaded.error;
    return;
  }
  ASSERT_NE(loaded.host, nullptr) << loaded.error;
  host_ = std::move(loaded.host);
  EXPECT_EQ(host_->lookups().size(), 5u);
  if (GetParam().entry == "RegisterPluginVersion") {
    EXPECT_TRUE(host_->versionCalls().empty());
  }
  const std::string key = Pattern(16, 3, 3);
  HostObject object = Make(key, kKeyTypeBoth, kModeCbc);
  EXPECT_EQ(Hex(object.encrypt(std::string(16, 'a'))),
            Hex(CbcEncrypt(key, DefaultIv(), std::string(16, 'a'))));
}

INSTANTIATE_TEST_SUITE_P(
    Plugin, WithheldEntries,
    ::testing::Values(Withheld{"RegisterPluginVersion", true}, Withheld{"REALLockString", true},
                      Withheld{"REALBuildString", false}, Withheld{"REALUnlockString", false},
                      Withheld{"PluginRegisterClass", false}),
    [](const ::testing::TestParamInfo<Withheld>& info) { return info.param.entry; });

}  // namespace
}  // namespace orv::e2e
