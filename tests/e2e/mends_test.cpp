// Behaviour where the plug-in had to be sounder than the bare host contract:
// calls without a usable key, hosts that cannot make strings, heaps that
// refuse, secrets left behind, and inputs of 256 MiB and more.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "cipher/serpent.h"
#include "tests/e2e/plugin_fixture.h"

namespace {

// The key-text scratch is the plug-in's only heap use. This replacement of
// the global nothrow array allocation (which the loaded plug-in binds to, as
// the test exports its symbols) refuses one request of an armed size.
size_t gRefuseArrayOfSize = 0;

}  // namespace

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (size == gRefuseArrayOfSize) {
    gRefuseArrayOfSize = 0;
    return nullptr;
  }
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}

namespace orv::e2e {
namespace {

const std::string kKey = Pattern(16, 0x61, 5);
const std::string kIv = Pattern(16, 0x0D, 29);

// Refused calls (direction without a prepared key, or no constructor at all)

using Unprepared = PluginTest;

TEST_F(Unprepared, NoConstructorRefusesEveryStreamingMethod) {
  HostObject object = host_->newObject();
  EXPECT_FALSE(object.encrypt(std::string(40, 'a')).has_value());
  EXPECT_FALSE(object.decrypt(std::string(40, 'b')).has_value());
  EXPECT_FALSE(object.encrypt(std::string(3, 'c')).has_value());
  EXPECT_FALSE(object.finishEncrypt().has_value());
  EXPECT_FALSE(object.finishDecrypt().has_value());
  EXPECT_EQ(object.paddingBlockSize(), 16);
  // The refused calls left nothing behind for a later constructor to find.
  object.construct(kKey, kKeyTypeBoth, kModeEcb);
  EXPECT_FALSE(object.finishEncrypt().has_value());
  EXPECT_EQ(Hex(object.encrypt(std::string(16, 'd'))), Hex(EcbEncrypt(kKey, std::string(16, 'd'))));
}

struct RefusedDirection {
  std::string name;
  int32_t keyType;
  bool encryptRefused;
  bool decryptRefused;
};

void PrintTo(const RefusedDirection& c, std::ostream* os) { *os << c.name; }

class UnpreparedDirection : public PluginTest,
                            public ::testing::WithParamInterface<RefusedDirection> {};

// A refused call changes nothing: no bytes join its carry, and the shared CBC
// register stays where it was for the direction that does work.
TEST_P(UnpreparedDirection, ReturnsNilAndTouchesNothing) {
  const RefusedDirection& c = GetParam();
  std::mt19937 random(5);
  const std::string data = RandomBytes(40, random);
  HostObject object = Make(kKey, c.keyType, kModeCbc, kIv);
  if (c.encryptRefused) {
    EXPECT_FALSE(object.encrypt(data).has_value());
    EXPECT_FALSE(object.encrypt(data.substr(0, 5)).has_value());
    EXPECT_FALSE(object.finishEncrypt().has_value());
  }
  if (c.decryptRefused) {
    EXPECT_FALSE(object.decrypt(data).has_value());
    EXPECT_FALSE(object.decrypt(data.substr(0, 5)).has_value());
    EXPECT_FALSE(object.finishDecrypt().has_value());
  }
  const std::string plain = data.substr(0, 32);
  const std::string cipherText = CbcEncrypt(kKey, kIv, plain);
  if (!c.encryptRefused) {
    EXPECT_EQ(Hex(object.encrypt(plain)), Hex(cipherText));
  }
  if (!c.decryptRefused) {
    EXPECT_EQ(Hex(object.decrypt(cipherText)), Hex(plain));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Plugin, UnpreparedDirection,
    ::testing::Values(RefusedDirection{"EncryptOnlyRefusesDecrypt", 0, false, true},
                      RefusedDirection{"DecryptOnlyRefusesEncrypt", 1, true, false},
                      RefusedDirection{"NoKeyRefusesBoth", -1, true, true}),
    [](const ::testing::TestParamInfo<RefusedDirection>& info) { return info.param.name; });

// Hosts that cannot make a string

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

// Constructors that cannot get what they need

enum class Shortage { IvText, KeyScratch };

struct ConstructorFailure {
  std::string name;
  Shortage shortage;
  int32_t mode;
  bool afterGoodConstructor;
};

void PrintTo(const ConstructorFailure& c, std::ostream* os) { *os << c.name; }

class ConstructorFails : public PluginTest,
                         public ::testing::WithParamInterface<ConstructorFailure> {};

constexpr size_t kScratchKeyLength = 23;  // key text of 2 * 23 + 1 bytes

TEST_P(ConstructorFails, ObjectRefusesEverythingUntilAGoodConstructor) {
  const ConstructorFailure& c = GetParam();
  const std::string key = Pattern(kScratchKeyLength, 0x90, 1);
  HostObject object = host_->newObject();
  if (c.afterGoodConstructor) {
    object.construct(key, kKeyTypeBoth, c.mode, kIv);
    ASSERT_EQ(object.encrypt(std::string(7, 'h')), Text{""});
  }
#if defined(_WIN32)
  // A DLL binds operator new to its own statically linked runtime, so a
  // replacement in the test program never reaches the plug-in there.
  if (c.shortage == Shortage::KeyScratch)
    GTEST_SKIP() << "allocation failure cannot be injected into a DLL";
#endif
  if (c.shortage == Shortage::IvText) {
    host_->failBuildStringCall(1);
  } else {
    gRefuseArrayOfSize = 2 * kScratchKeyLength + 1;
  }
  object.construct(key, kKeyTypeBoth, c.mode, kIv);
  EXPECT_EQ(gRefuseArrayOfSize, 0u) << "the scratch was never requested";
  gRefuseArrayOfSize = 0;

  EXPECT_FALSE(object.encrypt(std::string(32, 'a')).has_value());
  EXPECT_FALSE(object.decrypt(std::string(32, 'b')).has_value());
  EXPECT_FALSE(object.finishEncrypt().has_value());
  EXPECT_FALSE(object.finishDecrypt().has_value());
  EXPECT_EQ(object.paddingBlockSize(), 16);

  object.construct(key, kKeyTypeBoth, c.mode, kIv);
  const std::string plain(32, 'g');
  const std::string held = c.afterGoodConstructor ? std::string(7, 'h') : "";
  const std::string stream = held + plain;
  EXPECT_EQ(Hex(object.encrypt(plain)),
            Hex(Reference(key, c.mode, kIv, stream.substr(0, stream.size() / 16 * 16))));
}

INSTANTIATE_TEST_SUITE_P(
    Plugin, ConstructorFails,
    ::testing::Values(
        ConstructorFailure{"IvTextCbc", Shortage::IvText, kModeCbc, false},
        ConstructorFailure{"IvTextCbcSecondConstructor", Shortage::IvText, kModeCbc, true},
        ConstructorFailure{"KeyScratchEcb", Shortage::KeyScratch, kModeEcb, false},
        ConstructorFailure{"KeyScratchCbc", Shortage::KeyScratch, kModeCbc, false},
        ConstructorFailure{"KeyScratchSecondConstructor", Shortage::KeyScratch, kModeEcb, true}),
    [](const ::testing::TestParamInfo<ConstructorFailure>& info) { return info.param.name; });

// Secrets after the object dies

std::string AsText(const void* data, size_t size) {
  return std::string(static_cast<const char*>(data), size);
}

using Wipe = PluginTest;

TEST_F(Wipe, DestructorLeavesNoKeyCarryOrRegisterBehind) {
  const std::string key = Pattern(32, 0xA1, 3);
  const std::string heldPlain = "PLAINTEXT-HELD";  // 14 bytes
  const std::string heldCipher = "CIPHER-HELD";    // 11 bytes
  HostObject object = Make(key, kKeyTypeBoth, kModeCbc, kIv);
  const std::string cipherText = object.encrypt(std::string(32, 'q') + heldPlain).value();
  object.decrypt(heldCipher);

  KeyInstance prepared;
  char keyText[65] = {};
  BytesToHex(reinterpret_cast<const uint8_t*>(key.data()), keyText, 32);
  ASSERT_EQ(PrepareKey(&prepared, DirEncrypt, 256, keyText), 1);
  const std::vector<std::pair<std::string, std::string>> secrets = {
      {"key text", std::string(keyText, 64)},
      {"key words", AsText(prepared.keyWords, sizeof prepared.keyWords)},
      {"round keys", AsText(prepared.roundKeys + 64, 64)},
      {"encryption carry", heldPlain},
      {"decryption carry", heldCipher},
      {"register", cipherText.substr(16)},
  };
  const std::string alive = AsText(object.instanceData(), object.instanceDataSize());
  for (const auto& [what, bytes] : secrets) {
    ASSERT_TRUE(Contains(alive, bytes)) << what << " not where this test looks for it";
  }
  const std::vector<unsigned char> dead = object.destroy();
  const std::string left = AsText(dead.data(), dead.size());
  for (const auto& [what, bytes] : secrets) EXPECT_FALSE(Contains(left, bytes)) << what;
}

// Inputs of 256 MiB and more: the mode layer counts bits in 32 bits, so the
// object hands it runs that fit. The result must match pieces that fit.

using LargeInput = PluginTest;

void FillPseudoRandom(char* bytes, size_t count) {
  uint64_t state = 0x9E3779B97F4A7C15u;
  for (size_t i = 0; i < count; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    bytes[i] = static_cast<char>(state);
  }
}

TEST_F(LargeInput, QuarterGibibyteAndMoreEqualsThePiecewiseResult) {
  constexpr int32_t kBig = (int32_t{1} << 28) + 48;
  const std::string head = "head5";  // held back first, so the big call completes a block
  standin::OwnedString big = host_->makeString(kBig);
  FillPseudoRandom(big.writableBytes(), kBig);
  const std::string_view bigBytes = big.bytes();

  HostObject whole = Make(kKey, 0, kModeCbc, kIv);
  ASSERT_EQ(whole.encrypt(head), Text{""});
  standin::OwnedString cipherText = whole.encrypt(big);
  ASSERT_FALSE(cipherText.isNil());
  const size_t produced = (head.size() + kBig) / 16 * 16;
  ASSERT_EQ(cipherText.bytes().size(), produced);
  EXPECT_EQ(whole.finishEncrypt(), std::string(bigBytes.substr(produced - head.size())));

  HostObject pieces = Make(kKey, 0, kModeCbc, kIv);
  ASSERT_EQ(pieces.encrypt(head), Text{""});
  size_t at = 0, compared = 0;
  for (size_t piece : {size_t{100} << 20, (size_t{100} << 20) + 13, size_t{kBig}}) {
    piece = std::min(piece, kBig - at);
    standin::OwnedString part = host_->makeString(bigBytes.substr(at, piece));
    standin::OwnedString out = pieces.encrypt(part);
    ASSERT_FALSE(out.isNil());
    ASSERT_EQ(0, std::memcmp(out.bytes().data(), cipherText.bytes().data() + compared,
                             out.bytes().size()))
        << "piece at " << at;
    compared += out.bytes().size();
    at += piece;
  }
  EXPECT_EQ(compared, produced);

  HostObject receiver = Make(kKey, 1, kModeCbc, kIv);
  standin::OwnedString back = receiver.decrypt(cipherText);
  ASSERT_EQ(back.bytes().size(), produced);
  EXPECT_EQ(back.bytes().substr(0, head.size()), head);
  EXPECT_TRUE(back.bytes().substr(head.size()) == bigBytes.substr(0, produced - head.size()));
  EXPECT_FALSE(receiver.finishDecrypt().has_value());
}

}  // namespace
}  // namespace orv::e2e
