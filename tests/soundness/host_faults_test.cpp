// Host faults in the middle of real work: every string request of a scripted
// session refused in turn, and hosts lacking the entries the plug-in can do
// without. After a refusal the object must be exactly as before, so retrying
// the refused call and going on gives, byte for byte, the undisturbed session.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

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
    EXPECT_EQ(HexOf(session.results[i]), HexOf(undisturbed.results[i]))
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

}  // namespace
}  // namespace orv::soundness
