// The constructors' keyType, mode, key and IV rules, observed only through
// what the object encrypts and decrypts and which strings it makes; what an
// object refuses without a prepared key; and constructors that cannot get
// the memory or the string they need.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "object/serpent_data.h"
#include "tests/e2e/plugin_fixture.h"
#include "tests/support/plugin_imports.h"

namespace {

// The key-text scratch is the plug-in's only heap use. The plug-in's calls of
// malloc are pointed at this function, which refuses one request of an armed
// size.
size_t gRefuseBlockOfSize = 0;

// Disarms itself on the hit, so exactly one request fails and a value still armed afterwards shows
// that the size was never asked for. While unarmed the size is 0, so a request for 0 bytes also
// gets null, which malloc is allowed to return.
void* RefusingMalloc(size_t size) {
  if (size == gRefuseBlockOfSize) {
    gRefuseBlockOfSize = 0;
    return nullptr;
  }
  return std::malloc(size);
}

}  // namespace

namespace orv::e2e {
namespace {

// The rules below count on a shorter key being the start of a longer one: the 40-byte key has to
// begin with the bytes of KeyOf(32). The same holds for the 20-byte and 16-byte IVs.
std::string KeyOf(size_t length) { return Pattern(length, 0x11, 13); }
std::string IvOf(size_t length) { return Pattern(length, 0xC0, 5); }

enum Constructor { kThreeArguments, kFourArguments };

// The first half is what the constructor receives, the second what the object must then do. The
// two directions are expected separately, because the key type decides which of them is prepared.
struct Rule {
  std::string name;
  Text key;
  int32_t keyType;
  int32_t mode;
  Constructor constructor;
  // Ignored when the constructor takes three arguments.
  Text iv;
  // What the object must behave like:
  std::string usedKey;
  // False means that the call returns nil, not an empty text.
  bool encrypts;
  bool decrypts;
  bool cbc;
  std::string usedIv;
};

// Has to stand before the table: objects of one source file are initialised in order, and the
// rules copy this string.
const std::string kKey16 = KeyOf(16);

// Covers one rule per entry, with the other arguments held at plain values. Out-of-range numbers
// have a defined meaning: key type 7 prepares both directions, and modes such as 0, 4 and -3 act
// as ECB. Mode 258 is 0x102, so an implementation that kept only the low byte would see 2 instead.
// A 15-byte IV is dropped for the default and not padded, while 20 bytes are cut to 16. The used
// key is filled in even where neither direction works, since the expected cipher text is computed
// regardless.
const std::vector<Rule> kRules = {
    {"NilKeyIsDefaultKey",
     std::nullopt,
     2,
     kModeEcb,
     kThreeArguments,
     {},
     DefaultKey(),
     true,
     true,
     false,
     ""},
    {"EmptyKeyIsDefaultKey",
     "",
     2,
     kModeEcb,
     kThreeArguments,
     {},
     DefaultKey(),
     true,
     true,
     false,
     ""},
    {"OneByteKey", KeyOf(1), 2, kModeEcb, kThreeArguments, {}, KeyOf(1), true, true, false, ""},
    {"ThirtyTwoByteKey",
     KeyOf(32),
     2,
     kModeEcb,
     kThreeArguments,
     {},
     KeyOf(32),
     true,
     true,
     false,
     ""},
    {"FortyByteKeyUsesFirst32",
     KeyOf(40),
     2,
     kModeEcb,
     kThreeArguments,
     {},
     KeyOf(32),
     true,
     true,
     false,
     ""},
    {"KeyTypeMinus1PreparesNone",
     kKey16,
     -1,
     kModeEcb,
     kThreeArguments,
     {},
     kKey16,
     false,
     false,
     false,
     ""},
    {"KeyType0EncryptOnly",
     kKey16,
     0,
     kModeEcb,
     kThreeArguments,
     {},
     kKey16,
     true,
     false,
     false,
     ""},
    {"KeyType1DecryptOnly",
     kKey16,
     1,
     kModeEcb,
     kThreeArguments,
     {},
     kKey16,
     false,
     true,
     false,
     ""},
    {"KeyType7Both", kKey16, 7, kModeEcb, kThreeArguments, {}, kKey16, true, true, false, ""},
    {"Mode0IsEcb", kKey16, 2, 0, kFourArguments, IvOf(16), kKey16, true, true, false, ""},
    {"Mode3IsEcb", kKey16, 2, 3, kFourArguments, IvOf(16), kKey16, true, true, false, ""},
    {"Mode4IsEcb", kKey16, 2, 4, kFourArguments, IvOf(16), kKey16, true, true, false, ""},
    {"ModeMinus3IsEcb", kKey16, 2, -3, kFourArguments, IvOf(16), kKey16, true, true, false, ""},
    {"Mode258IsEcb", kKey16, 2, 258, kFourArguments, IvOf(16), kKey16, true, true, false, ""},
    {"Mode1IgnoresIv", kKey16, 2, kModeEcb, kFourArguments, IvOf(16), kKey16, true, true, false,
     ""},
    {"CbcNilIvIsDefault", kKey16, 2, kModeCbc, kFourArguments, std::nullopt, kKey16, true, true,
     true, DefaultIv()},
    {"CbcEmptyIvIsDefault", kKey16, 2, kModeCbc, kFourArguments, "", kKey16, true, true, true,
     DefaultIv()},
    {"CbcFifteenByteIvIsDefault", kKey16, 2, kModeCbc, kFourArguments, IvOf(15), kKey16, true, true,
     true, DefaultIv()},
    {"CbcSixteenByteIvUsedWhole", kKey16, 2, kModeCbc, kFourArguments, IvOf(16), kKey16, true, true,
     true, IvOf(16)},
    {"CbcTwentyByteIvUsesFirst16", kKey16, 2, kModeCbc, kFourArguments, IvOf(20), kKey16, true,
     true, true, IvOf(16)},
    {"CbcThreeArgumentsIsDefaultIv",
     kKey16,
     2,
     kModeCbc,
     kThreeArguments,
     {},
     kKey16,
     true,
     true,
     true,
     DefaultIv()},
    {"CbcKeyType0", kKey16, 0, kModeCbc, kFourArguments, IvOf(16), kKey16, true, false, true,
     IvOf(16)},
};

// GoogleTest finds this by argument type and prints the name in failures, where it would otherwise
// dump the bytes of the struct.
void PrintTo(const Rule& rule, std::ostream* os) { *os << rule.name; }

class ConstructionRules : public PluginTest, public ::testing::WithParamInterface<Rule> {
 protected:
  HostObject Construct(const Rule& rule) {
    HostObject object = host_->newObject();
    if (rule.constructor == kThreeArguments) {
      object.construct(rule.key, rule.keyType, rule.mode);
    } else {
      object.construct(rule.key, rule.keyType, rule.mode, rule.iv);
    }
    return object;
  }
};

// Uses two equal objects because in CBC both directions share one register: encrypting on the
// object first would move the register away from the IV that the decryption needs.
TEST_P(ConstructionRules, BehavesAsTheSettledKeyModeAndIv) {
  const Rule& rule = GetParam();
  std::mt19937 random(7);
  // Three blocks, so that in CBC the chaining from one block to the next shows as well as the IV
  // in the first. The fixed seed makes a failure repeatable.
  const std::string plain = RandomBytes(3 * kBlock, random);
  const std::string expected =
      rule.cbc ? CbcEncrypt(rule.usedKey, rule.usedIv, plain) : EcbEncrypt(rule.usedKey, plain);

  // The count spans the first construction only and has to be read before the second object is
  // made, which would add its own IV text.
  const int64_t madeBefore = host_->stringCounts().madeByBuildString;
  HostObject encryptor = Construct(rule);
  EXPECT_EQ(host_->stringCounts().madeByBuildString - madeBefore, rule.cbc ? 1 : 0)
      << "an IV text is made in CBC only";
  HostObject decryptor = Construct(rule);

  const Text encrypted = encryptor.encrypt(plain);
  // Decrypts the reference cipher text, not the object's own output, so a decrypt-only object can
  // be tested and two matching errors cannot cancel out.
  const Text decrypted = decryptor.decrypt(expected);
  if (rule.encrypts) {
    EXPECT_EQ(Hex(encrypted), Hex(expected));
  } else {
    EXPECT_FALSE(encrypted.has_value()) << Hex(encrypted);
  }
  if (rule.decrypts) {
    EXPECT_EQ(Hex(decrypted), Hex(plain));
  } else {
    EXPECT_FALSE(decrypted.has_value()) << Hex(decrypted);
  }
}

INSTANTIATE_TEST_SUITE_P(Plugin, ConstructionRules, ::testing::ValuesIn(kRules),
                         [](const ::testing::TestParamInfo<Rule>& info) {
                           // Test names may hold only letters, digits and underscores, which is
                           // why the rules spell a negative value as Minus.
                           return info.param.name;
                         });

using Reconstruction = PluginTest;

// A second CBC constructor releases the first IV text, restarts the register
// from the new IV and leaves held-back bytes held.
TEST_F(Reconstruction, SecondCbcConstructorReplacesIvAndKeepsCarries) {
  std::mt19937 random(11);
  const std::string plain = RandomBytes(2 * kBlock, random);
  HostObject object = Make(kKey16, kKeyTypeBoth, kModeCbc, IvOf(16));
  // 32 bytes plus 5 make two whole blocks, which come out, and leave the 5 bytes held back.
  ASSERT_TRUE(object.encrypt(plain + "held!").has_value());
  // Three bytes are less than a block: the answer is an empty text, which is success, whereas a
  // refusal would be nil.
  ASSERT_EQ(object.decrypt(std::string("cut")), Text{""});

  // Read after the setup, so that only the second constructor counts.
  const int64_t liveBefore = host_->stringCounts().live;
  const int64_t unlocksBefore = host_->stringCounts().unlockCalls;
  const std::string iv2 = Pattern(16, 0x42, 9);
  object.construct(kKey16, kKeyTypeBoth, kModeCbc, iv2);
  EXPECT_EQ(host_->stringCounts().live, liveBefore) << "one IV text in, one out";
  // The one unlock is the release of the first IV text; the live count alone would not show which
  // text went.
  EXPECT_EQ(host_->stringCounts().unlockCalls - unlocksBefore, 1);

  // Finishing returns the held bytes but does not drop them: the encryption below still begins
  // with them, and 5 + 11 bytes fill exactly one block, chained from the new IV.
  EXPECT_EQ(object.finishEncrypt(), "held!");
  EXPECT_EQ(object.finishDecrypt(), "cut");
  EXPECT_EQ(Hex(object.encrypt(std::string(11, 'z'))),
            Hex(CbcEncrypt(kKey16, iv2, "held!" + std::string(11, 'z'))));
}

// An ECB constructor after CBC makes no IV text and releases none.
TEST_F(Reconstruction, EcbConstructorKeepsTheIvText) {
  HostObject object = Make(kKey16, kKeyTypeBoth, kModeCbc, IvOf(16));
  // A copy taken by value, so the constructor below cannot change the figures it is compared with.
  const standin::StringCounts before = host_->stringCounts();
  object.construct(kKey16, kKeyTypeBoth, kModeEcb, IvOf(16));
  EXPECT_EQ(host_->stringCounts().madeByBuildString, before.madeByBuildString);
  EXPECT_EQ(host_->stringCounts().unlockCalls, before.unlockCalls);
  // The IV text of the first constructor is still live, though the object now works in ECB and the
  // cipher text below no longer depends on it.
  EXPECT_EQ(host_->stringCounts().live, before.live);
  EXPECT_EQ(Hex(object.encrypt(std::string(16, 'e'))),
            Hex(EcbEncrypt(kKey16, std::string(16, 'e'))));
}

// The key a second constructor does not name keeps its content and stays usable.
TEST_F(Reconstruction, KeyNotNamedAgainStaysInUse) {
  const std::string keyA = KeyOf(16), keyB = Pattern(16, 0x77, 3);
  const std::string plain(16, 'p');
  HostObject object = Make(keyA, kKeyTypeBoth, kModeEcb);
  // Key type 0 replaces the encryption key only, so decryption must still undo keyA.
  object.construct(keyB, 0, kModeEcb);
  EXPECT_EQ(Hex(object.encrypt(plain)), Hex(EcbEncrypt(keyB, plain)));
  EXPECT_EQ(object.decrypt(EcbEncrypt(keyA, plain)), plain);

  // Key type -1 names neither direction. On a new object that leaves both unprepared, but here
  // both earlier keys stay: keyB for encryption and keyA for decryption.
  object.construct(keyB, -1, kModeEcb);
  EXPECT_EQ(Hex(object.encrypt(plain)), Hex(EcbEncrypt(keyB, plain)));
  EXPECT_EQ(object.decrypt(EcbEncrypt(keyA, plain)), plain);
}

// The key and IV of the refusal and constructor-failure cases.
const std::string kKey = Pattern(16, 0x61, 5);
const std::string kIv = Pattern(16, 0x0D, 29);

// Refused calls (direction without a prepared key, or no constructor at all)

using Unprepared = PluginTest;

// The lengths reach both ways a call can go: 40 bytes hold two whole blocks and a rest of 8, while
// 3 bytes would only be held back. Both must be refused with nil.
TEST_F(Unprepared, NoConstructorRefusesEveryStreamingMethod) {
  HostObject object = host_->newObject();
  EXPECT_FALSE(object.encrypt(std::string(40, 'a')).has_value());
  EXPECT_FALSE(object.decrypt(std::string(40, 'b')).has_value());
  EXPECT_FALSE(object.encrypt(std::string(3, 'c')).has_value());
  EXPECT_FALSE(object.finishEncrypt().has_value());
  EXPECT_FALSE(object.finishDecrypt().has_value());
  // The block size does not depend on a key, so it is answered even without a constructor.
  EXPECT_EQ(object.paddingBlockSize(), 16);
  // The refused calls left nothing behind for a later constructor to find.
  object.construct(kKey, kKeyTypeBoth, kModeEcb);
  // Nil here means that nothing is held, since the object is now prepared. The block encrypted
  // next confirms it: leftover bytes in front would shift the input and change the result.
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
  // Offers whole blocks and a short piece. Had the 5 bytes been kept, the finishing call would
  // have something to return.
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
  // Computed from the original IV, so the working direction matches only if the refused calls left
  // the shared register alone. With key type -1 neither check below runs and the refusals are the
  // whole test.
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

// Constructors that cannot get what they need

enum class Shortage { IvText, KeyScratch };

// The last member tells a first constructor that fails from one that fails on an object already in
// use, which has keys and held bytes to deal with.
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

// Goes through four stages: an optional good constructor that leaves 7 bytes held, one that fails,
// calls that must be refused, and a good one that must restore service with the held bytes intact.
TEST_P(ConstructorFails, ObjectRefusesEverythingUntilAGoodConstructor) {
  const ConstructorFailure& c = GetParam();
  const std::string key = Pattern(kScratchKeyLength, 0x90, 1);
  HostObject object = host_->newObject();
  if (c.afterGoodConstructor) {
    object.construct(key, kKeyTypeBoth, c.mode, kIv);
    ASSERT_EQ(object.encrypt(std::string(7, 'h')), Text{""});
  }
  if (c.shortage == Shortage::IvText) {
    host_->failBuildStringCall(1);
  } else {
#if defined(_WIN32)
    // Leaves the test function here, so on Windows nothing after this line runs for the key
    // scratch cases.
    GTEST_SKIP() << "allocation failure cannot be injected into a DLL";
#endif
    // The redirection is set before the size is armed and is not undone here; once disarmed, the
    // replacement passes nonzero requests on to the real malloc.
    ASSERT_EQ(
        test::RedirectImport("OrvSerpent", "malloc", reinterpret_cast<void*>(&RefusingMalloc)), "");
    // 2 * 23 + 1 is 47 bytes. The size has to follow the key length used above, or the refusal
    // would not fire and the check below would fail.
    gRefuseBlockOfSize = 2 * kScratchKeyLength + 1;
  }
  object.construct(key, kKeyTypeBoth, c.mode, kIv);
  // Proves that the constructor reached the refused request, for otherwise the refusals below
  // would have another cause. In the IV cases nothing was armed and it holds at once.
  EXPECT_EQ(gRefuseBlockOfSize, 0u) << "the scratch was never requested";
  // Disarms by hand in case the request never came, so that a later test does not get the refusal.
  gRefuseBlockOfSize = 0;

  // Holds after an earlier good constructor too: a failed one must not leave the former keys in
  // use.
  EXPECT_FALSE(object.encrypt(std::string(32, 'a')).has_value());
  EXPECT_FALSE(object.decrypt(std::string(32, 'b')).has_value());
  EXPECT_FALSE(object.finishEncrypt().has_value());
  EXPECT_FALSE(object.finishDecrypt().has_value());
  EXPECT_EQ(object.paddingBlockSize(), 16);

  object.construct(key, kKeyTypeBoth, c.mode, kIv);
  const std::string plain(32, 'g');
  // Bytes held before the failure survive it, while the refused input does not join them.
  const std::string held = c.afterGoodConstructor ? std::string(7, 'h') : "";
  const std::string stream = held + plain;
  // Only whole blocks come out. With 7 held bytes the stream has 39, and 39 / 16 * 16 gives 32,
  // leaving 7 held again; without them the 32 bytes come out whole.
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

// keyType 2 computes the schedule once for both records. Each record must
// still hold exactly the bytes that preparing it alone gives, direction
// included: compared with an object whose keys were prepared one per
// constructor call. Both objects first get a different long key per
// direction, so that what a shorter key leaves of each record's earlier
// key counts too.
TEST_F(Reconstruction, BothKeysAtOnceEqualEachKeyPreparedAlone) {
  const std::string earlierEncrypt = Pattern(32, 0x5A, 29), earlierDecrypt = Pattern(32, 0xA7, 3);
  // Covers the shortest key, an odd short one, half length, one byte below the full 32, the full
  // length, and one whose last 8 bytes are not used.
  for (size_t length : {size_t{1}, size_t{5}, size_t{16}, size_t{31}, size_t{32}, size_t{40}}) {
    SCOPED_TRACE("key of " + std::to_string(length) + " bytes");
    const std::string key = KeyOf(length);
    // Both objects go through the same earlier steps, so what remains of the old keys is the same
    // in each and only the last preparation can make a difference.
    HostObject together = Make(earlierEncrypt, kKeyTypeEncrypt, kModeEcb);
    HostObject apart = Make(earlierEncrypt, kKeyTypeEncrypt, kModeEcb);
    together.construct(earlierDecrypt, kKeyTypeDecrypt, kModeEcb);
    apart.construct(earlierDecrypt, kKeyTypeDecrypt, kModeEcb);
    together.construct(key, kKeyTypeBoth, kModeEcb);
    // The encryption key is prepared first and the decryption key after it; each call leaves the
    // other record as it was.
    apart.construct(key, kKeyTypeEncrypt, kModeEcb);
    apart.construct(key, kKeyTypeDecrypt, kModeEcb);

    const auto* a = reinterpret_cast<const SerpentData*>(together.instanceData());
    const auto* b = reinterpret_cast<const SerpentData*>(apart.instanceData());
    // Checked by value as well, because the comparison below would also pass if both objects had
    // the same wrong direction.
    EXPECT_EQ(a->encryptKey.direction, 0);
    EXPECT_EQ(a->decryptKey.direction, 1);
    // Compares raw bytes, so unused tails of a record count as well as its meaningful fields. A
    // record that works the same but clears or keeps other leftovers fails here.
    EXPECT_EQ(std::memcmp(&a->encryptKey, &b->encryptKey, sizeof(KeyInstance)), 0);
    EXPECT_EQ(std::memcmp(&a->decryptKey, &b->decryptKey, sizeof(KeyInstance)), 0);
  }
}

}  // namespace
}  // namespace orv::e2e
