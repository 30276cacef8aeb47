// Host faults in the middle of real work: every string request of a scripted
// session refused in turn, single refused results, and hosts lacking the
// entries the plug-in can do without. After a refusal the object must be
// exactly as before, so retrying the refused call and going on gives, byte
// for byte, the undisturbed session.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/plugin_fixture.h"
#include "tests/soundness/model_check.h"

namespace orv::soundness {
namespace {

std::string Bytes(size_t count, unsigned first) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(first + 7 * i);
  return bytes;
}

Call Construct(CallKind kind, size_t keyLength, int32_t keyType, int32_t mode,
               Text iv = std::nullopt) {
  Call call;
  call.kind = kind;
  call.key = Bytes(keyLength, 0x21);
  call.keyType = keyType;
  call.mode = mode;
  call.iv = iv;
  return call;
}

Call Feed(CallKind kind, Text data) {
  Call call;
  call.kind = kind;
  call.data = data;
  return call;
}

Call Finish(CallKind kind) { return Feed(kind, std::nullopt); }

// Both constructors in both modes, constructors between held bytes, nil
// input, both directions on one register, and a Finish at every turn.
const std::vector<Call>& Script() {
  static const std::vector<Call> script = {
      Construct(CallKind::ConstructWithIv, 24, 2, kModeCbc, Bytes(16, 0x90)),
      Feed(CallKind::Encrypt, Bytes(5, 1)),
      Feed(CallKind::Encrypt, Bytes(40, 2)),
      Feed(CallKind::Decrypt, Bytes(7, 3)),
      Finish(CallKind::FinishEncrypt),
      Feed(CallKind::Decrypt, Bytes(30, 4)),
      Finish(CallKind::FinishDecrypt),
      Construct(CallKind::Construct, 16, 0, kModeCbc),
      Feed(CallKind::Encrypt, Bytes(11, 5)),
      Feed(CallKind::Encrypt, std::nullopt),
      Construct(CallKind::ConstructWithIv, 32, 1, kModeEcb, Bytes(16, 0x40)),
      Feed(CallKind::Decrypt, Bytes(21, 6)),
      Finish(CallKind::FinishEncrypt),
      Feed(CallKind::Encrypt, Bytes(300, 7)),
      Finish(CallKind::FinishDecrypt),
      Construct(CallKind::ConstructWithIv, 1, 2, kModeCbc, Bytes(20, 0x11)),
      Feed(CallKind::Decrypt, Bytes(129, 8)),
      Feed(CallKind::Encrypt, Bytes(3, 9)),
      Finish(CallKind::FinishEncrypt),
      Finish(CallKind::FinishDecrypt),
  };
  return script;
}

struct Session {
  std::vector<Text> results;
  std::vector<size_t> refusedCalls;  // indexes of calls the host refused a string
  int64_t stringRequests = 0;
};

// A refused call is retried at once; nothing else is done differently.
Session RunScript(standin::PluginHost& host) {
  Session session;
  const int64_t requestsBefore = host.stringCounts().buildStringCalls;
  standin::HostObject object = host.newObject();
  for (size_t i = 0; i < Script().size(); ++i) {
    const int64_t failuresBefore = host.stringCounts().buildStringFailures;
    Text result = Perform(object, Script()[i]);
    if (host.stringCounts().buildStringFailures != failuresBefore) {
      session.refusedCalls.push_back(i);
      if (result) ADD_FAILURE() << "call " << i + 1 << " returned a string it could not have made";
      result = Perform(object, Script()[i]);
    }
    session.results.push_back(result);
  }
  session.stringRequests = host.stringCounts().buildStringCalls - requestsBefore;
  return session;
}

std::unique_ptr<standin::PluginHost> Load(const standin::HostOptions& options = {}) {
  standin::LoadResult loaded = standin::LoadPlugin(ORV_PLUGIN_PATH, options);
  EXPECT_NE(loaded.host, nullptr) << loaded.error;
  return std::move(loaded.host);
}

void ExpectSameSession(const Session& session, const Session& undisturbed) {
  ASSERT_EQ(session.results.size(), undisturbed.results.size());
  for (size_t i = 0; i < session.results.size(); ++i) {
    EXPECT_EQ(Hex(session.results[i]), Hex(undisturbed.results[i]))
        << "call " << i + 1 << ": " << Describe(Script()[i]);
  }
}

TEST(HostFaults, EachRefusedStringLosesNothing) {
  auto host = Load();
  ASSERT_TRUE(host);
  const Session undisturbed = RunScript(*host);
  ASSERT_TRUE(undisturbed.refusedCalls.empty());
  // Every kind of string the plug-in asks for is among the requests.
  ASSERT_GE(undisturbed.stringRequests, 15);

  for (int64_t k = 1; k <= undisturbed.stringRequests; ++k) {
    SCOPED_TRACE("string request " + std::to_string(k) + " refused");
    host->failBuildStringCall(static_cast<int32_t>(k));
    const Session faulted = RunScript(*host);
    host->stopFailingBuildString();
    EXPECT_EQ(faulted.refusedCalls.size(), 1u);
    ExpectSameSession(faulted, undisturbed);
  }
  EXPECT_EQ(CheckStringAccounting(*host), "");
}

// Without these entries the class is still registered; every call must work
// as on a complete host. (Without the others there is no class, which the
// end-to-end suite checks.)
struct Missing {
  std::set<std::string> entries;
};

void PrintTo(const Missing& missing, std::ostream* os) {
  for (const std::string& entry : missing.entries) *os << entry << " ";
}

class MissingEntries : public ::testing::TestWithParam<Missing> {};

TEST_P(MissingEntries, SessionIsAsOnACompleteHost) {
  Session undisturbed;
  {
    auto complete = Load();
    ASSERT_TRUE(complete);
    undisturbed = RunScript(*complete);
  }
  standin::HostOptions options;
  options.withheldEntries = GetParam().entries;
  auto host = Load(options);
  ASSERT_TRUE(host);
  ExpectSameSession(RunScript(*host), undisturbed);
  EXPECT_EQ(CheckStringAccounting(*host), "");
}

INSTANTIATE_TEST_SUITE_P(Soundness, MissingEntries,
                         ::testing::Values(Missing{{"RegisterPluginVersion"}},
                                           Missing{{"REALLockString"}},
                                           Missing{{"RegisterPluginVersion", "REALLockString"}}));

// Single results the host cannot make, through the end-to-end fixture.

using e2e::HostObject;
using e2e::kKeyTypeBoth;
using e2e::Pattern;
using e2e::PluginTest;
using e2e::RandomBytes;

const std::string kKey = Pattern(16, 0x61, 5);
const std::string kIv = Pattern(16, 0x0D, 29);

struct StringFailure {
  bool decrypt;
  int32_t mode;
  size_t heldBefore;
};

void PrintTo(const StringFailure& c, std::ostream* os) {
  *os << (c.decrypt ? "decrypt" : "encrypt") << " mode " << c.mode << " held " << c.heldBefore;
}

class ResultStringFails : public PluginTest, public ::testing::WithParamInterface<StringFailure> {};

// When the result cannot be made, the call is as if it never happened: the
// retry gives exactly what the first attempt should have given.
TEST_P(ResultStringFails, NilAndRetryGivesTheSameAsNoFailure) {
  const StringFailure& c = GetParam();
  std::mt19937 random(21);
  const std::string head = RandomBytes(c.heldBefore, random);
  const std::string data = RandomBytes(40, random);
  HostObject object = Make(kKey, kKeyTypeBoth, c.mode, kIv);
  HostObject undisturbed = Make(kKey, kKeyTypeBoth, c.mode, kIv);
  auto feed = [&](HostObject& target, const std::string& bytes) {
    return c.decrypt ? target.decrypt(bytes) : target.encrypt(bytes);
  };
  auto finish = [&] { return c.decrypt ? object.finishDecrypt() : object.finishEncrypt(); };
  if (!head.empty()) {
    ASSERT_EQ(feed(object, head), Text{""});
    ASSERT_EQ(feed(undisturbed, head), Text{""});
  }

  host_->failBuildStringCall(1);
  EXPECT_FALSE(feed(object, data).has_value());
  EXPECT_EQ(host_->stringCounts().buildStringFailures, 1);
  EXPECT_EQ(finish().value_or(""), head) << "the held bytes are as before";

  const Text expected = feed(undisturbed, data);
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ(Hex(feed(object, data)), Hex(expected));
  // Both registers moved alike: the next block agrees too.
  EXPECT_EQ(Hex(feed(object, std::string(16, 'n'))), Hex(feed(undisturbed, std::string(16, 'n'))));
}

INSTANTIATE_TEST_SUITE_P(
    Plugin, ResultStringFails,
    ::testing::Values(StringFailure{false, kModeCbc, 0}, StringFailure{false, kModeCbc, 5},
                      StringFailure{true, kModeCbc, 0}, StringFailure{true, kModeCbc, 5},
                      StringFailure{false, kModeEcb, 5}, StringFailure{true, kModeEcb, 5}),
    [](const ::testing::TestParamInfo<StringFailure>& info) {
      return std::string(info.param.decrypt ? "Decrypt" : "Encrypt") +
             (info.param.mode == kModeCbc ? "Cbc" : "Ecb") + "Held" +
             std::to_string(info.param.heldBefore);
    });

using FinishStringFails = PluginTest;

TEST_F(FinishStringFails, HeldBytesStayForTheNextCall) {
  HostObject object = Make(kKey, kKeyTypeBoth, kModeEcb);
  object.encrypt(std::string("eleven byte"));
  host_->failBuildStringCall(1);
  EXPECT_FALSE(object.finishEncrypt().has_value());
  EXPECT_EQ(object.finishEncrypt(), "eleven byte");
}

}  // namespace
}  // namespace orv::soundness
