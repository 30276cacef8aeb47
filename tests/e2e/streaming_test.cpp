// Encrypt/Decrypt/Finish* through the host: what each call returns and what
// stays held back, and how pieces and directions chain.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/plugin_fixture.h"
#include "tests/support/random_seed.h"

namespace orv::e2e {
namespace {

// Checks the held-back bytes and chaining of an object's Encrypt, Decrypt and Finish calls. The
// scenario tests replay fixed sequences from a table on one object and compare every output with a
// second object given the same stream in one call. The random tests cut messages into pieces and
// take them through a sender and a receiver. The last tests mix both directions on one object and
// ask for the padding block size. Apart from the random round trips, the objects here share kKey.
const std::string kKey = Pattern(24, 0x31, 7);
const std::string kIv = Pattern(16, 0xE0, 3);

enum class Call { Feed, FeedNil, Finish };

// No byte count can be -1, so nil stays distinct from 0, which means a present but empty string.
constexpr int kNil = -1;

// When a call completes no block, the result depends on what was held before it: empty if nothing
// was, nil if something was. With 15 held, feeding 0 gives nil; feeding 15 to an object holding
// nothing gives an empty string.
struct Step {
  Call call;
  int length;     // Feed: bytes passed
  int result;     // bytes returned, or kNil
  int heldAfter;  // bytes held back afterwards
};

struct Scenario {
  std::string name;
  std::vector<Step> steps;
};

// Lengths follow (held + fed) split at multiples of 16. In the second scenario 40 gives 32 and
// holds 8, then 8 + 9 = 17 gives 16 and holds 1, then 1 + 7 = 8 completes nothing, then 8 + 16 =
// 24 gives 16 and holds 8.
const std::vector<Scenario> kScenarios = {
    {"Fifteen_Zero_One",
     {{Call::Feed, 15, 0, 15}, {Call::Feed, 0, kNil, 15}, {Call::Feed, 1, 16, 0}}},
    {"Forty_Nine_Seven_Sixteen",
     {{Call::Feed, 40, 32, 8},
      {Call::Feed, 9, 16, 1},
      {Call::Feed, 7, kNil, 8},
      {Call::Feed, 16, 16, 8}}},
    {"NilWithNothingHeldIsEmpty_NilWithHeldIsNil",
     {{Call::FeedNil, 0, 0, 0}, {Call::Feed, 5, 0, 5}, {Call::FeedNil, 0, kNil, 5}}},
    {"FifteenHeldThenOneGivesTheBlock", {{Call::Feed, 15, 0, 15}, {Call::Feed, 1, 16, 0}}},
    {"FinishReturnsHeldAndKeepsThem",
     {{Call::Feed, 11, 0, 11},
      {Call::Finish, 0, 11, 11},
      {Call::Finish, 0, 11, 11},
      {Call::Feed, 5, 16, 0}}},
    {"FinishWithNothingHeldIsNil",
     {{Call::Finish, 0, kNil, 0}, {Call::Feed, 32, 32, 0}, {Call::Finish, 0, kNil, 0}}},
    {"ExactBlocksHoldNothing", {{Call::Feed, 48, 48, 0}, {Call::Feed, 17, 16, 1}}},
};

struct ScenarioRun {
  Scenario scenario;
  bool decrypt;
  int32_t mode;
};

// GoogleTest finds this by argument lookup and uses it to show the parameter in failure output.
void PrintTo(const ScenarioRun& run, std::ostream* os) {
  *os << run.scenario.name << (run.decrypt ? " decrypt" : " encrypt") << " mode " << run.mode;
}

class StreamingScenarios : public PluginTest, public ::testing::WithParamInterface<ScenarioRun> {};

// Each step's output must be the matching slice of the whole stream processed
// in one call, and Finish must show exactly the stream's held-back tail.
TEST_P(StreamingScenarios, ReturnsAndHolds) {
  const ScenarioRun& run = GetParam();
  // The fixed seed gives the same stream on each run, so a failing step can be repeated.
  std::mt19937 random(1234);
  size_t total = 0;
  for (const Step& step : run.scenario.steps) total += step.call == Call::Feed ? step.length : 0;
  const std::string stream = RandomBytes(total, random);

  // A separate object makes the reference, because processing the stream on the object under test
  // would move its register and leave bytes held.
  HostObject whole = Make(kKey, kKeyTypeBoth, run.mode, kIv);
  const Text reference = run.decrypt ? whole.decrypt(stream) : whole.encrypt(stream);
  ASSERT_TRUE(reference.has_value());

  HostObject object = Make(kKey, kKeyTypeBoth, run.mode, kIv);
  auto feed = [&](const Text& data) {
    return run.decrypt ? object.decrypt(data) : object.encrypt(data);
  };
  auto finish = [&] { return run.decrypt ? object.finishDecrypt() : object.finishEncrypt(); };

  size_t fed = 0, produced = 0;
  for (size_t i = 0; i < run.scenario.steps.size(); ++i) {
    const Step& step = run.scenario.steps[i];
    SCOPED_TRACE("step " + std::to_string(i + 1));
    Text result;
    if (step.call == Call::Feed) {
      // A Feed of length 0 passes a present empty string here, unlike FeedNil, which passes nil.
      result = feed(stream.substr(fed, step.length));
      fed += step.length;
    } else if (step.call == Call::FeedNil) {
      result = feed(std::nullopt);
    } else {
      result = finish();
    }
    if (step.result == kNil) {
      EXPECT_FALSE(result.has_value()) << Hex(result);
    } else if (step.call == Call::Finish) {
      // Finish gives back the held input bytes as they were fed, neither encrypted nor decrypted,
      // so they are compared with the stream and not with the reference.
      EXPECT_EQ(result, stream.substr(fed - step.result, step.result));
    } else {
      // An expected 0 must be an empty string, not nil, so presence is tested before the bytes.
      ASSERT_TRUE(result.has_value());
      EXPECT_EQ(Hex(result), Hex(reference->substr(produced, step.result)));
      produced += step.result;
    }
    // This extra Finish after each step relies on Finish leaving the held bytes in place; if it
    // dropped them, the next step would come out short.
    const Text held = finish();
    if (step.heldAfter == 0) {
      EXPECT_FALSE(held.has_value()) << Hex(held);
    } else {
      EXPECT_EQ(held, stream.substr(fed - step.heldAfter, step.heldAfter));
    }
  }
}

// Seven scenarios, two directions and two modes give 28 runs.
std::vector<ScenarioRun> AllRuns() {
  std::vector<ScenarioRun> runs;
  for (const Scenario& scenario : kScenarios) {
    for (bool decrypt : {false, true}) {
      for (int32_t mode : {kModeEcb, kModeCbc}) runs.push_back({scenario, decrypt, mode});
    }
  }
  return runs;
}

INSTANTIATE_TEST_SUITE_P(Plugin, StreamingScenarios, ::testing::ValuesIn(AllRuns()),
                         [](const ::testing::TestParamInfo<ScenarioRun>& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names and needs them unique, which also limits the scenario names.
                           return info.param.scenario.name +
                                  (info.param.decrypt ? "_Decrypt" : "_Encrypt") +
                                  (info.param.mode == kModeCbc ? "_Cbc" : "_Ecb");
                         });

using StreamingPieces = PluginTest;

// A piece of 0 leaves the remainder unchanged and the loop goes on, so empty pieces can appear
// anywhere but last. A total of 0 gives no pieces.
std::vector<size_t> RandomCuts(size_t total, std::mt19937& random) {
  std::vector<size_t> pieces;
  std::uniform_int_distribution<size_t> size(0, 40);
  for (size_t left = total; left > 0;) {
    const size_t piece = std::min(left, size(random));
    pieces.push_back(piece);
    left -= piece;
  }
  return pieces;
}

// Whatever the cut, a second object with the same key, mode and IV gets the
// message back up to its last whole block; the rest is what FinishEncrypt shows.
TEST_F(StreamingPieces, RandomPiecesComeBackOnASecondObject) {
  std::mt19937 random(test::TestSeed("RandomPiecesComeBackOnASecondObject"));
  for (int32_t mode : {kModeEcb, kModeCbc}) {
    for (size_t keyLength = 1; keyLength <= 32; ++keyLength) {
      SCOPED_TRACE("mode " + std::to_string(mode) + ", key of " + std::to_string(keyLength));
      const std::string key = RandomBytes(keyLength, random);
      const std::string iv = RandomBytes(16, random);
      const std::string message =
          RandomBytes(std::uniform_int_distribution<size_t>(0, 180)(random), random);
      // A 180-byte message has 176 bytes in whole blocks and a tail of 4.
      const size_t whole = message.size() / kBlock * kBlock;

      HostObject sender = Make(key, 0, mode, iv);
      std::string cipherText;
      size_t at = 0;
      for (size_t piece : RandomCuts(message.size(), random)) {
        // About half of the empty pieces go in as nil and the rest as empty strings; neither may
        // change the output.
        const Text data = piece == 0 && random() % 2 ? Text{} : Text{message.substr(at, piece)};
        cipherText += sender.encrypt(data).value_or("");
        at += piece;
      }
      HostObject oneShot = Make(key, 0, mode, iv);
      EXPECT_EQ(Hex(cipherText), Hex(oneShot.encrypt(message)));

      HostObject receiver = Make(key, 1, mode, iv);
      std::string plain;
      at = 0;
      // The ciphertext is cut afresh, so the receiver's pieces need not line up with the sender's.
      for (size_t piece : RandomCuts(cipherText.size(), random)) {
        plain += receiver.decrypt(cipherText.substr(at, piece)).value_or("");
        at += piece;
      }
      EXPECT_EQ(Hex(plain), Hex(message.substr(0, whole)));
      const Text tail = sender.finishEncrypt();
      EXPECT_EQ(tail.value_or(""), message.substr(whole));
      // Finish is nil, not empty, when the message ends on a block boundary.
      EXPECT_EQ(tail.has_value(), whole != message.size());
      EXPECT_FALSE(receiver.finishDecrypt().has_value());
    }
  }
}

using SharedRegister = PluginTest;

// One register serves both directions of an object: a decryption on the same
// object starts from where the encryption left it, and the next encryption
// goes on from the last block decrypted.
TEST_F(SharedRegister, DirectionsChainThroughOneRegister) {
  std::mt19937 random(99);
  const std::string plain = RandomBytes(3 * kBlock, random);
  HostObject object = Make(kKey, kKeyTypeBoth, kModeCbc, kIv);
  const std::string cipherText = object.encrypt(plain).value();
  ASSERT_EQ(Hex(cipherText), Hex(CbcEncrypt(kKey, kIv, plain)));

  const std::string back = object.decrypt(cipherText).value();
  // After encrypting, the register holds this block. Decrypting block 0 first yields its plaintext
  // XORed with the reversed IV, and the register is then XORed in where the IV should have been.
  const std::string lastBlock = cipherText.substr(2 * kBlock);
  // Block 0 was chained from the IV but is undone against the last block.
  EXPECT_EQ(Hex(back.substr(0, kBlock)),
            Hex(Xor(Xor(plain.substr(0, kBlock), Reversed(kIv)), lastBlock)));
  // Later blocks are undone against the ciphertext block before them, so the wrong start spoils
  // only block 0.
  EXPECT_EQ(Hex(back.substr(kBlock)), Hex(plain.substr(kBlock)));

  HostObject fresh = Make(kKey, 1, kModeCbc, kIv);
  EXPECT_EQ(Hex(fresh.decrypt(cipherText)), Hex(plain));

  const std::string next = RandomBytes(kBlock, random);
  // The decryption also ended on this ciphertext block, so the next block is chained to it, in its
  // own byte order, unlike the IV.
  EXPECT_EQ(Hex(object.encrypt(next)), Hex(EcbEncrypt(kKey, Xor(next, lastBlock))));
}

TEST_F(SharedRegister, PaddingBlockSizeIsSixteenInEveryState) {
  // No constructor has run on this object, so the answer may not depend on constructed state.
  HostObject unconstructed = host_->newObject();
  EXPECT_EQ(unconstructed.paddingBlockSize(), 16);
  HostObject object = Make(kKey, kKeyTypeBoth, kModeCbc);
  object.encrypt(std::string(5, 'x'));
  EXPECT_EQ(object.paddingBlockSize(), 16);
}

}  // namespace
}  // namespace orv::e2e
