// Loading: what the host records of the plug-in's lookups and registrations,
// withheld entries, and the load errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/fixture_host.h"

namespace orv::standin {
namespace {

using Strings = std::vector<std::string>;

// The order is part of the expectation: lists are compared element by element, and an entry's
// position is also its bit number in the mask. REALNoSuchEntry is a name the host does not serve.
const Strings kFixtureLookups = {"RegisterPluginVersion", "REALBuildString", "REALLockString",
                                 "REALUnlockString",      "REALNoSuchEntry", "PluginRegisterClass"};

// Methods are looked up by their exact declaration text, so the spacing and the return type here
// must match what the fixture registers.
constexpr const char* kResolvedMask = "ResolvedMask() as Integer";
// Bits of ResolvedMask, in the fixture's lookup order; bit 4 is the unknown name.
constexpr int32_t kAllKnownEntries = 0b101111;

// The single event list shows how lookups and calls interleave: the version is registered right
// after its own lookup, before the next name is asked for. The separate lists hold the same facts
// sorted by kind and would not reveal that.
TEST(HostLoad, RecordsLookupsAndCallsInTheOrderTheyHappened) {
  auto host = LoadFixture();
  ASSERT_TRUE(host);
  EXPECT_EQ(
      host->events(),
      (Strings{"lookup RegisterPluginVersion", "RegisterPluginVersion 5", "lookup REALBuildString",
               "lookup REALLockString", "lookup REALUnlockString", "lookup REALNoSuchEntry",
               "lookup PluginRegisterClass", "PluginRegisterClass Decoy",
               "PluginRegisterClass Serpent", "PluginRegisterClass Serpent"}));
  EXPECT_EQ(host->lookups(), kFixtureLookups);
  EXPECT_EQ(host->versionCalls(), std::vector<int32_t>{5});

  HostObject object = host->newObject();
  // The mask has bits 0 to 3 and 5 set. Bit 4 stays clear because the lookup of the unknown name
  // returned null.
  EXPECT_EQ(object.call(kResolvedMask).integer, kAllKnownEntries)
      << "known entries served, the unknown name answered with null";
}

// Holds the entry to withhold, the mask the fixture should then report, and how many version
// registrations should still arrive.
struct WithheldCase {
  const char* entry;
  int32_t resolvedMask;
  size_t versionCalls;
};

// Withholding clears exactly one bit: without REALLockString, 0b101111 becomes 0b101011. The
// version count falls to 0 only when RegisterPluginVersion itself is withheld. PluginRegisterClass
// is not in the table because loading fails without it, as the next test shows.
TEST(HostLoad, WithheldEntryIsAnsweredWithNullButStillRecorded) {
  const WithheldCase cases[] = {
      {"RegisterPluginVersion", kAllKnownEntries & ~0b000001, 0},
      {"REALBuildString", kAllKnownEntries & ~0b000010, 1},
      {"REALLockString", kAllKnownEntries & ~0b000100, 1},
      {"REALUnlockString", kAllKnownEntries & ~0b001000, 1},
  };
  for (const WithheldCase& c : cases) {
    SCOPED_TRACE(c.entry);
    HostOptions options;
    options.withheldEntries = {c.entry};
    auto host = LoadFixture(options);
    ASSERT_TRUE(host);
    // Withholding changes the answer, not the record, so the full list is expected in every row.
    // It also shows that the fixture keeps looking up names after getting null.
    EXPECT_EQ(host->lookups(), kFixtureLookups);
    EXPECT_EQ(host->versionCalls().size(), c.versionCalls);
    HostObject object = host->newObject();
    EXPECT_EQ(object.call(kResolvedMask).integer, c.resolvedMask);
  }
}

// Calls LoadPlugin directly because the error text is needed as well as the missing host.
TEST(HostLoad, WithoutPluginRegisterClassNoClassGetsRegistered) {
  HostOptions options;
  options.withheldEntries = {"PluginRegisterClass"};
  LoadResult loaded = LoadPlugin(ORV_FIXTURE_PLUGIN, options);
  EXPECT_FALSE(loaded.host);
  EXPECT_NE(loaded.error.find("no class at all"), std::string::npos) << loaded.error;
}

// The rows fail at successive stages: opening the library, finding its entry point, then finding
// the requested class. The last message lists the registered names in order with the duplicate
// kept, which helps when a name is misspelled.
TEST(HostLoad, FailuresExplainThemselves) {
  struct Case {
    const char* path;
    const char* className;
    const char* fragment;
  };
  const Case cases[] = {
      {"/nonexistent/OrvSerpent.so", "Serpent",
       "cannot load plug-in library \"/nonexistent/OrvSerpent.so\""},
      {ORV_FIXTURE_NO_ENTRY, "Serpent", "exports no REALPluginMain"},
      {ORV_FIXTURE_PLUGIN, "Twofish",
       "no class named \"Twofish\"; registered: Decoy Serpent Serpent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    HostOptions options;
    options.className = c.className;
    LoadResult loaded = LoadPlugin(c.path, options);
    EXPECT_FALSE(loaded.host);
    EXPECT_NE(loaded.error.find(c.fragment), std::string::npos) << loaded.error;
  }
}

// The fixture registers Serpent twice, at index 1 and index 2, and the two differ in instance data
// size. The size of 8 marks the later one, so it tells which record the host picked.
TEST(HostLoad, UsesTheFirstRegistrationWithTheNameAndWritesOnlyItsOffset) {
  auto host = LoadFixture();
  ASSERT_TRUE(host);
  const std::vector<ClassInfo> classes = host->registeredClasses();
  ASSERT_EQ(classes.size(), 3u);
  EXPECT_EQ(classes[0].name, "Decoy");
  EXPECT_EQ(classes[2].name, "Serpent");
  EXPECT_EQ(classes[2].instanceDataSize, 8);
  // Still 0 because the host writes an offset only into the record it uses. The chosen record gets
  // 40, checked below both in the raw definition and in the parsed info.
  EXPECT_EQ(classes[2].instanceDataOffset, 0) << "the unused record was written";

  const ClassInfo info = host->classInfo();
  EXPECT_EQ(info.instanceDataSize, classes[1].instanceDataSize);
  EXPECT_NE(info.instanceDataSize, 8) << "picked the later Serpent";
  EXPECT_EQ(host->rawDefinition().instanceDataOffset, 40);
  EXPECT_EQ(info.instanceDataOffset, 40);
}

TEST(HostLoad, ReadsTheClassRecord) {
  auto host = LoadFixture();
  ASSERT_TRUE(host);
  const ClassInfo info = host->classInfo();
  EXPECT_EQ(info.version, 5);
  EXPECT_EQ(info.name, "Serpent");
  EXPECT_EQ(info.superclass, std::nullopt);
  EXPECT_EQ(info.interfaces, "IEncryptionAlgorithm");
  // Must stop the test on a mismatch, since the lines below index up to 12, the last of the 13
  // declarations.
  ASSERT_EQ(info.declarations.size(), 13u);
  EXPECT_EQ(info.declarations[2], "Encrypt(data as String) as String");
  EXPECT_EQ(info.declarations[12], "Unsupported(flag as Boolean)");
}

// A second load is refused while a host is alive, and the refusal must leave the way open for a
// later load once the first host is gone.
TEST(HostLoad, OneHostAtATimeAndReloadingWorks) {
  auto first = LoadFixture();
  ASSERT_TRUE(first);
  LoadResult second = LoadPlugin(ORV_FIXTURE_PLUGIN);
  EXPECT_FALSE(second.host);
  EXPECT_NE(second.error.find("still loaded"), std::string::npos) << second.error;

  // Destroying the first host is what permits the next load; without this line LoadFixture would
  // meet the same refusal.
  first.reset();
  auto again = LoadFixture();
  ASSERT_TRUE(again);
  // Exactly one 5 shows that the plug-in's entry ran again and that the record started empty
  // instead of carrying over the first load's call.
  EXPECT_EQ(again->versionCalls(), std::vector<int32_t>{5});
  EXPECT_EQ(again->rawDefinition().instanceDataOffset, 40);
}

}  // namespace
}  // namespace orv::standin
