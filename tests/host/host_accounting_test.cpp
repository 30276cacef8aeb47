// String accounting and fault detection: each fault the fixture commits on
// request must show up in the counters and the misuse report.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/host/fixture_host.h"

namespace orv::standin {
namespace {

// Puts every report on its own line, so a failed expectation prints them all, and one search can
// cover several reports. An empty list gives empty text.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Balance here means that strings made by either side equal references dropped. Each of the two
// calls makes one argument on the host side and one result through REALBuildString, so 2 + 2 made
// must equal 4 dropped, with nothing live.
TEST(HostAccounting, CleanCallsBalanceEveryReference) {
  auto host = LoadFixture();
  ASSERT_TRUE(host);
  {
    // The inner block ends the object's life before the counters are read, so anything its
    // destruction does is included in them.
    HostObject object = host->newObject();
    EXPECT_EQ(object.encrypt("abc"), "cba");  // null-source result
    EXPECT_EQ(object.decrypt("xyz"), "xyz");  // result built from bytes
  }
  const StringCounts& counts = host->stringCounts();
  EXPECT_EQ(counts.madeByHost, 2);
  EXPECT_EQ(counts.madeByBuildString, 2);
  EXPECT_EQ(counts.referencesDropped, 4);
  EXPECT_EQ(counts.live, 0) << Joined(host->liveStrings());
  EXPECT_FALSE(host->anyMisuse()) << Joined(host->misuse());
}

// The two states take different routes: nil goes in as no string at all and comes back as nullopt,
// while "" is a real string of length 0 and comes back as one.
TEST(HostAccounting, NilAndEmptyStringsStayDistinct) {
  auto host = LoadFixture();
  ASSERT_TRUE(host);
  HostObject object = host->newObject();
  EXPECT_EQ(object.encrypt(std::nullopt), std::nullopt);
  const std::optional<std::string> empty = object.encrypt("");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(*empty, "");
  // Two calls were made but only the "" argument counts. A total of 2 would mean that nil had been
  // turned into an empty string on the way in.
  EXPECT_EQ(host->stringCounts().madeByHost, 1) << "nil must not become a string";
}

// Recycled storage (the benchmarks' setting) must look like fresh storage
// to the plug-in and to the accounting: refilled, nothing of the previous
// string left, every reference still counted.
TEST(HostAccounting, RecycledStorageIsRefilledGuardedAndStillAccounted) {
  HostOptions options;
  options.recycleStringStorage = true;
  auto host = LoadFixture(options);
  ASSERT_TRUE(host);
  // Kept for comparing addresses only. The string it points into is gone once the block below
  // ends, so nothing may be read through it.
  const unsigned char* first = nullptr;
  {
    // The string must be released at the end of this block, and the next request must have the
    // same length of 48, or its storage would not be up for reuse.
    OwnedString a = host->makeString(int32_t{48});
    first = reinterpret_cast<const unsigned char*>(a.writableBytes());
    std::memset(a.writableBytes(), 'k', 48);  // a secret left behind
  }
  OwnedString b = host->makeString(int32_t{48});
  // Without this match the search for leftover bytes below would prove nothing, because different
  // storage would never have held them.
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(b.writableBytes()), first)
      << "storage of the same size was not handed out again";
  EXPECT_EQ(std::string(b.writableBytes(), 48).find('k'), std::string::npos)
      << "recycled storage shows the previous string's bytes";
  EXPECT_EQ(b.bytes().size(), 48u);
  // Drops the last reference by hand, since b would otherwise still be counted as live on the next
  // line.
  b.reset();
  EXPECT_EQ(host->stringCounts().live, 0);
  EXPECT_FALSE(host->anyMisuse()) << Joined(host->misuse());
}

// The member pointer lets one loop read a different counter for each row. The fragment is a piece
// of the report text that is particular to the fault.
struct FaultCase {
  int32_t fault;
  int64_t StringCounts::*counter;  // null: only the misuse text is checked
  const char* fragment;
};

// Fault 3, the leak, is absent because it shows up as a live string and has its own test below.
// Argument 0 selects the well-behaved path, also tested separately.
TEST(HostAccounting, EachFaultIsCaughtAndReported) {
  const FaultCase cases[] = {
      {1, &StringCounts::doubleReleases, "whose count was already 0"},
      {2, &StringCounts::overruns, "write past the 4-byte area"},
      {4, &StringCounts::foreignReleases, "which is not a host string"},
      {5, &StringCounts::badLengths, "length byte 4 does not match length 2"},
      {6, &StringCounts::badLengths, "length 10 outside the string's 4-byte area"},
      {7, nullptr, "returned a string whose count was already 0"},
      {8, nullptr, "before its instance data offset"},
      {9, nullptr, "past the end of the object's instance data"},
      {10, nullptr, "returned a pointer that is not a host string"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE("fault " + std::to_string(c.fault));
    // A fresh host for each row starts the counters and reports from nothing, so the exact counts
    // of 1 below belong to this fault alone. The previous host is destroyed at the end of its loop
    // pass, which matters because only one can be loaded at a time.
    auto host = LoadFixture();
    ASSERT_TRUE(host);
    HostObject object = host->newObject();
    // The call itself still succeeds. Misuse is recorded beside the result, not turned into a call
    // error, so callers have to look at the report as well.
    EXPECT_TRUE(object.call(kMisbehave, {c.fault}).ok());
    if (c.counter != nullptr) {
      EXPECT_EQ(host->stringCounts().*(c.counter), 1);
    }
    // This has to be an ASSERT because the next line indexes the first report. It also shows that
    // one fault is not reported twice.
    ASSERT_EQ(host->misuse().size(), 1u) << Joined(host->misuse());
    EXPECT_NE(host->misuse()[0].find(c.fragment), std::string::npos) << host->misuse()[0];
  }
}

TEST(HostAccounting, WellBehavedCallOfTheSameMethodReportsNothing) {
  auto host = LoadFixture();
  ASSERT_TRUE(host);
  HostObject object = host->newObject();
  EXPECT_TRUE(object.call(kMisbehave, {0}).ok());
  // Destroying the object before the check brings its destructor under the same expectation of no
  // misuse.
  object.destroy();
  EXPECT_FALSE(host->anyMisuse()) << Joined(host->misuse());
}

// Fault 3 leaves a string from REALBuildString with its one reference never dropped. The listing
// has to name size, count and maker, which is what lets a reader trace a leak to its source.
TEST(HostAccounting, LeakedStringStaysLive) {
  auto host = LoadFixture();
  ASSERT_TRUE(host);
  HostObject object = host->newObject();
  EXPECT_TRUE(object.call(kMisbehave, {3}).ok());
  EXPECT_EQ(host->stringCounts().live, 1);
  ASSERT_EQ(host->liveStrings().size(), 1u);
  EXPECT_NE(host->liveStrings()[0].find("4 bytes, count 1, made by REALBuildString"),
            std::string::npos)
      << host->liveStrings()[0];
}

// The plug-in drops a reference that belongs to the host. When the host then releases its own
// argument after the call, the count is already 0, so the report names the host's release even
// though the plug-in caused it.
TEST(HostAccounting, PluginReleasingTheHostsArgumentShowsAsDoubleRelease) {
  auto host = LoadFixture();
  ASSERT_TRUE(host);
  HostObject object = host->newObject();
  EXPECT_TRUE(object.call("ReleaseArgument(data as String)", {"abc"}).ok());
  EXPECT_EQ(host->stringCounts().doubleReleases, 1);
  EXPECT_NE(Joined(host->misuse()).find("host released"), std::string::npos)
      << Joined(host->misuse());
}

// A failed REALBuildString must reach the caller as nullopt, not as an empty string. Each encrypt
// or decrypt here asks for one result string, so the calls can be counted off directly.
TEST(HostAccounting, BuildStringFailsExactlyWhereInjected) {
  auto host = LoadFixture();
  ASSERT_TRUE(host);
  HostObject object = host->newObject();

  host->failBuildStringCall(2);
  EXPECT_EQ(object.encrypt("ab"), "ba");
  EXPECT_EQ(object.encrypt("ab"), std::nullopt);
  EXPECT_EQ(object.encrypt("ab"), "ba") << "only the k-th call fails";

  // Unlike the single injected failure above, this one stays in force until it is switched off,
  // hence two failing calls in a row.
  host->failEveryBuildStringCall();
  EXPECT_EQ(object.decrypt("ab"), std::nullopt);
  EXPECT_EQ(object.decrypt("ab"), std::nullopt);
  host->stopFailingBuildString();
  EXPECT_EQ(object.decrypt("ab"), "ab");

  // Three encrypts and three decrypts give 6 calls. The second encrypt and the first two decrypts
  // fail, which leaves 3 strings made.
  EXPECT_EQ(host->stringCounts().buildStringCalls, 6);
  EXPECT_EQ(host->stringCounts().buildStringFailures, 3);
  EXPECT_EQ(host->stringCounts().madeByBuildString, 3);
}

TEST(HostAccounting, OwnedStringsPassAndReturnWithoutCopies) {
  auto host = LoadFixture();
  ASSERT_TRUE(host);
  {
    HostObject object = host->newObject();
    // The int32_t argument asks for a string of that length with unset contents, whereas passing
    // text makes a string holding that text.
    OwnedString input = host->makeString(int32_t{5});
    EXPECT_EQ(input.bytes().size(), 5u);
    // A non-zero fill exposes code that forgets to write part of a new string, which zeroed memory
    // could hide.
    EXPECT_EQ(input.bytes().find('\0'), std::string_view::npos)
        << "fresh areas must not look zeroed";
    std::memcpy(input.writableBytes(), "hello", 5);
    OwnedString output = object.encrypt(input);
    ASSERT_FALSE(output.isNil());
    EXPECT_EQ(output.bytes(), "olleh");
    // A default-constructed OwnedString is nil, so this call passes nil in and must get nil back
    // without adding a live string.
    EXPECT_TRUE(object.decrypt(OwnedString()).isNil());
    // Only input and output are counted: the caller still owns both after the call, and the nil
    // call added none.
    EXPECT_EQ(host->stringCounts().live, 2);
  }
  EXPECT_EQ(host->stringCounts().live, 0);
  EXPECT_FALSE(host->anyMisuse()) << Joined(host->misuse());
}

// The encrypt of "abc" leaves an argument and a result that nobody references any more. Discarding
// those must not disturb a string the test still owns, either for reading or as a later argument.
TEST(HostAccounting, DiscardingDeadStringsKeepsLiveOnes) {
  auto host = LoadFixture();
  ASSERT_TRUE(host);
  HostObject object = host->newObject();
  OwnedString kept = host->makeString("kept");
  EXPECT_EQ(object.encrypt("abc"), "cba");
  host->discardDeadStrings();
  EXPECT_EQ(kept.bytes(), "kept");
  EXPECT_EQ(object.encrypt(kept).bytes(), "tpek");
  // The result of the line above was a temporary and is already released, so this drops the last
  // reference.
  kept.reset();
  EXPECT_EQ(host->stringCounts().live, 0);
  EXPECT_FALSE(host->anyMisuse()) << Joined(host->misuse());
}

}  // namespace
}  // namespace orv::standin
