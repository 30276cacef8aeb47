// The mode layer checked against an ECB/XOR composition written here, block by
// block, rather than against itself.
#include "object/cipher_modes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace orv {
namespace {

using Block = std::array<uint8_t, kBlockBytes>;
using Bytes = std::vector<uint8_t>;

// Sixteen bytes as 32 hex digits. Each byte equals its own index, so a misplaced byte shows at
// once in a failure.
constexpr char kIvText[] = "000102030405060708090A0B0C0D0E0F";

// The standard fixes the output of mt19937 for a given seed, so a failing test fails again with
// the same data. The cast keeps the low 8 bits of each draw.
Bytes RandomBytes(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(count);
  for (auto& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

// The block routines take and return lengths in bits, so one 16-byte block is 128.
int32_t Bits(const Bytes& bytes) { return static_cast<int32_t>(bytes.size() * 8); }

// Spells the four register words out as bytes, lowest byte first: word j fills bytes 4j to 4j + 3.
// Shifting makes the result independent of the host's byte order.
Block RegisterBytes(const CipherInstance& cipher) {
  Block bytes{};
  for (int j = 0; j < 4; ++j) {
    for (int b = 0; b < 4; ++b) {
      bytes[4 * j + b] = static_cast<uint8_t>(cipher.chainRegister[j] >> (8 * b));
    }
  }
  return bytes;
}

// Something recognisable that no InitCipher call produces.
CipherInstance Sentinel() {
  CipherInstance cipher;
  // Leaves 0xA5 in the mode as well, which is neither ModeECB nor ModeCBC.
  std::memset(&cipher, 0xA5, sizeof cipher);
  return cipher;
}

// Compares field by field, because a memcmp over the whole struct would also compare any padding.
bool SameInstance(const CipherInstance& a, const CipherInstance& b) {
  return a.mode == b.mode && a.blockSize == b.blockSize &&
         std::memcmp(a.chainRegister, b.chainRegister, sizeof a.chainRegister) == 0;
}

// Base of the tests that need a key. RoundTrip and NoWork derive from it to share key_ and the
// helpers.
class ModeLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    // A 256-bit key is 64 hex digits. The assertion ends the test here, since no later result
    // means anything without round keys.
    ASSERT_EQ(PrepareKey(&key_, DirEncrypt, 256,
                         "00112233445566778899AABBCCDDEEFF0123456789ABCDEFFEDCBA9876543210"),
              1);
  }

  // Starts from the sentinel, so after an ECB setup the register still holds the 0xA5 pattern. The
  // check is an EXPECT because GoogleTest's ASSERT macros need a function that returns void.
  CipherInstance Fresh(uint8_t mode, const char* ivText = kIvText) {
    CipherInstance cipher = Sentinel();
    EXPECT_EQ(InitCipher(&cipher, mode, ivText), kCipherReady);
    return cipher;
  }

  // CBC spelt out: register bytes are the IV reversed, then each ciphertext
  // block chains into the next.
  Bytes ReferenceCbc(const Bytes& plain, const Block& ivBytes) {
    Block chain;
    // For the IV 00 01 .. 0F, chain[0] becomes 0F and chain[15] becomes 00.
    for (int b = 0; b < kBlockBytes; ++b) chain[b] = ivBytes[kBlockBytes - 1 - b];
    Bytes cipherText(plain.size());
    // The plain text must be whole blocks; a partial last block would be read and written past the
    // end of the vectors.
    for (size_t at = 0; at < plain.size(); at += kBlockBytes) {
      Block mixed;
      for (int b = 0; b < kBlockBytes; ++b) mixed[b] = plain[at + b] ^ chain[b];
      SerpentEncrypt(mixed.data(), &cipherText[at], key_.roundKeys);
      // Chains on the ciphertext just written, which is also what the register must hold after a
      // call.
      std::memcpy(chain.data(), &cipherText[at], kBlockBytes);
    }
    return cipherText;
  }

  KeyInstance key_;
};

// The bytes that kIvText spells; the two must be changed together.
Block IvOfText() {
  Block iv;
  for (int b = 0; b < kBlockBytes; ++b) iv[b] = static_cast<uint8_t>(b);
  return iv;
}

// One call of InitCipher on a sentinel instance and what it must leave behind. When
// instanceUnchanged is true the test returns early, and modeAfter and registerFromIv are not
// looked at.
struct InitCase {
  std::string name;
  int32_t mode;  // passed through its low 8 bits, as a caller's wider integer would be
  std::string ivText;
  int32_t code;
  bool instanceUnchanged;  // mode, block size and register all as before
  uint8_t modeAfter;
  bool registerFromIv;  // register = kIvText parsed (else: unchanged)
};

void PrintTo(const InitCase& c, std::ostream* os) { *os << c.name; }

class InitCipherCases : public ::testing::TestWithParam<InitCase> {};

TEST_P(InitCipherCases, ResultAndEffect) {
  const InitCase& c = GetParam();
  const CipherInstance before = Sentinel();
  CipherInstance cipher = before;
  // The cast reduces the mode modulo 256: 257 arrives as 1, 258 as 2 and -1 as 255.
  EXPECT_EQ(InitCipher(&cipher, static_cast<uint8_t>(c.mode), c.ivText.c_str()), c.code);
  if (c.instanceUnchanged) {
    EXPECT_TRUE(SameInstance(cipher, before));
    return;
  }
  EXPECT_EQ(cipher.mode, c.modeAfter);
  EXPECT_EQ(cipher.blockSize, 128);
  // Word 0 takes the last four bytes of the IV with 0F lowest, and word 3 the first four. Read
  // lowest byte first, that is the IV reversed.
  const uint32_t fromIv[4] = {0x0C0D0E0Fu, 0x08090A0Bu, 0x04050607u, 0x00010203u};
  // After a refused IV the register must still hold the sentinel, although mode and block size
  // have already been set.
  const uint32_t* expected = c.registerFromIv ? fromIv : before.chainRegister;
  for (int j = 0; j < 4; ++j) EXPECT_EQ(cipher.chainRegister[j], expected[j]) << "R" << j;
}

const std::string kIv(kIvText);

// The two refusals differ: a bad mode leaves the instance as it was, while a bad IV comes after
// the mode has been stored. CbcIgnoresAfter32 appends characters that are not hex digits and must
// still succeed, and CbcNonDigitAtLast puts a blank in the 32nd place to show that the check
// reaches the last digit.
INSTANTIATE_TEST_SUITE_P(
    ModeLayer, InitCipherCases,
    ::testing::Values(
        InitCase{"Mode0Refused", 0, kIv, kBadCipherMode, true, 0, false},
        InitCase{"Mode4Refused", 4, kIv, kBadCipherMode, true, 0, false},
        InitCase{"ModeMinus1Refused", -1, kIv, kBadCipherMode, true, 0, false},
        InitCase{"Mode257IsEcb", 257, kIv, kCipherReady, false, ModeECB, false},
        InitCase{"Mode258IsCbc", 258, kIv, kCipherReady, false, ModeCBC, true},
        InitCase{"EcbIgnoresEmptyIv", 1, "", kCipherReady, false, ModeECB, false},
        InitCase{"EcbIgnoresBadIv", 1, "not hex at all", kCipherReady, false, ModeECB, false},
        InitCase{"CbcParsesIv", 2, kIv, kCipherReady, false, ModeCBC, true},
        InitCase{"CbcLowerCase", 2, "000102030405060708090a0b0c0d0e0f", kCipherReady, false,
                 ModeCBC, true},
        InitCase{"CbcIgnoresAfter32", 2, kIv + "zz!", kCipherReady, false, ModeCBC, true},
        InitCase{"Cbc31CharsRefused", 2, kIv.substr(0, 31), kBadCipherIv, false, ModeCBC, false},
        InitCase{"CbcEmptyRefused", 2, "", kBadCipherIv, false, ModeCBC, false},
        InitCase{"CbcNonDigitRefused", 2, "0001020304G5060708090A0B0C0D0E0F", kBadCipherIv, false,
                 ModeCBC, false},
        InitCase{"CbcNonDigitAtLast", 2, "000102030405060708090A0B0C0D0E0 ", kBadCipherIv, false,
                 ModeCBC, false}),
    [](const ::testing::TestParamInfo<InitCase>& info) { return info.param.name; });

TEST_F(ModeLayer, IvEntersRegisterByteReversed) {
  const Bytes iv = RandomBytes(kBlockBytes, 7);
  // Room for 32 digits and a terminator; the zero fill supplies the terminator.
  char text[2 * kBlockBytes + 1] = {};
  BytesToHex(iv.data(), text, kBlockBytes);
  const CipherInstance cipher = Fresh(ModeCBC, text);
  const Block reg = RegisterBytes(cipher);
  for (int b = 0; b < kBlockBytes; ++b) EXPECT_EQ(reg[b], iv[kBlockBytes - 1 - b]) << b;
}

TEST_F(ModeLayer, EcbIsTheBlockTransformPerBlockAndLeavesRegister) {
  Bytes plain = RandomBytes(3 * kBlockBytes, 1);
  // Block 2 repeats block 0, so any chaining between blocks would make their ciphertexts differ
  // and fail the comparison below.
  std::memcpy(&plain[2 * kBlockBytes], &plain[0], kBlockBytes);  // a repeated block
  // The CBC setup loads a known IV into the register. The ECB setup that follows must keep it, and
  // so must the encryption.
  CipherInstance cipher = Fresh(ModeCBC);
  ASSERT_EQ(InitCipher(&cipher, ModeECB, ""), kCipherReady);
  const Block registerBefore = RegisterBytes(cipher);
  Bytes out(plain.size());
  ASSERT_EQ(EncryptBlocks(&cipher, &key_, plain.data(), Bits(plain), out.data()), Bits(plain));
  for (size_t at = 0; at < plain.size(); at += kBlockBytes) {
    Block expected;
    SerpentEncrypt(&plain[at], expected.data(), key_.roundKeys);
    EXPECT_EQ(0, std::memcmp(&out[at], expected.data(), kBlockBytes)) << "block " << at / 16;
  }
  EXPECT_EQ(RegisterBytes(cipher), registerBefore);
}

// Any split of a CBC stream between calls chains exactly as one call does,
// in both directions, and leaves the register on the last ciphertext block.
TEST_F(ModeLayer, CbcMatchesReferenceAcrossSplits) {
  const Bytes plain = RandomBytes(5 * kBlockBytes, 2);
  const Bytes expected = ReferenceCbc(plain, IvOfText());
  const Block lastCipherBlock = [&] {
    Block b;
    std::memcpy(b.data(), &expected[expected.size() - kBlockBytes], kBlockBytes);
    return b;
  }();
  // Each split adds up to the five blocks of the text. The zeros in the last one are calls without
  // work, which must not disturb the chain. No split may end in 0, because &plain[at] would then
  // index past the end.
  const std::vector<std::vector<int>> splits = {{5},    {1, 4},          {2, 3},
                                                {4, 1}, {1, 1, 1, 1, 1}, {0, 2, 0, 3}};
  for (const auto& split : splits) {
    CipherInstance encryptor = Fresh(ModeCBC);
    CipherInstance decryptor = Fresh(ModeCBC);
    Bytes cipherText(plain.size()), back(plain.size());
    size_t at = 0;
    for (int blocks : split) {
      const int32_t bits = blocks * 128;
      EXPECT_EQ(EncryptBlocks(&encryptor, &key_, &plain[at], bits, &cipherText[at]), bits);
      // Decrypts the reference ciphertext, not the encryptor's output, so an error in one
      // direction cannot be cancelled by the same error in the other.
      EXPECT_EQ(DecryptBlocks(&decryptor, &key_, &expected[at], bits, &back[at]), bits);
      at += static_cast<size_t>(blocks) * kBlockBytes;
    }
    const std::string label = "split of " + std::to_string(split.size()) + " calls";
    EXPECT_EQ(cipherText, expected) << label;
    EXPECT_EQ(back, plain) << label;
    EXPECT_EQ(RegisterBytes(encryptor), lastCipherBlock) << label;
    EXPECT_EQ(RegisterBytes(decryptor), lastCipherBlock) << label;
  }
}

// One register serves both directions: a decryption moves the point the
// next encryption chains from.
TEST_F(ModeLayer, CbcDirectionsShareTheRegister) {
  const Bytes first = RandomBytes(kBlockBytes, 3);
  const Bytes foreign = RandomBytes(kBlockBytes, 4);
  CipherInstance cipher = Fresh(ModeCBC);
  Bytes out(kBlockBytes), scratch(kBlockBytes);
  // Leaves the foreign ciphertext block in the register, so the IV no longer plays a part in the
  // encryption that follows.
  DecryptBlocks(&cipher, &key_, foreign.data(), 128, scratch.data());
  EncryptBlocks(&cipher, &key_, first.data(), 128, out.data());
  Block mixed;
  // The expected input of the block transform is the plain block XORed with the foreign block, in
  // plain byte order and without the reversal an IV goes through.
  for (int b = 0; b < kBlockBytes; ++b) mixed[b] = first[b] ^ foreign[b];
  Block expected;
  SerpentEncrypt(mixed.data(), expected.data(), key_.roundKeys);
  EXPECT_EQ(0, std::memcmp(out.data(), expected.data(), kBlockBytes));
}

struct RoundTripCase {
  uint8_t mode;
  bool inPlace;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) {
  *os << "mode " << int{c.mode} << (c.inPlace ? ", in place" : "");
}

// Takes the parameter through WithParamInterface because ModeLayer already derives from Test;
// TestWithParam would bring in a second Test base.
class RoundTrip : public ModeLayer, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(RoundTrip, DecryptUndoesEncryptAndInPlaceMatches) {
  const RoundTripCase& c = GetParam();
  const Bytes plain = RandomBytes(7 * kBlockBytes, 5);
  // The out-of-place result serves as the reference, so both variants are held to the same
  // ciphertext.
  CipherInstance outOfPlace = Fresh(c.mode);
  Bytes reference(plain.size());
  EncryptBlocks(&outOfPlace, &key_, plain.data(), Bits(plain), reference.data());

  CipherInstance encryptor = Fresh(c.mode);
  CipherInstance decryptor = Fresh(c.mode);
  Bytes buffer = plain;
  Bytes out(plain.size());
  // In place, source and target are the same buffer, and the plain text is overwritten as the call
  // proceeds.
  uint8_t* target = c.inPlace ? buffer.data() : out.data();
  EncryptBlocks(&encryptor, &key_, buffer.data(), Bits(plain), target);
  EXPECT_EQ(Bytes(target, target + plain.size()), reference);
  // Without this check, routines that merely copied their input would pass the test.
  EXPECT_NE(reference, plain);

  Bytes cipherText(target, target + plain.size());
  Bytes back(plain.size());
  // In place, CBC decryption overwrites each ciphertext block that the next block still has to be
  // XORed with, so the routine must keep a copy of it first.
  uint8_t* source = c.inPlace ? target : cipherText.data();
  uint8_t* destination = c.inPlace ? target : back.data();
  // Needs an instance of its own that still holds the starting register; the encryptor's register
  // has moved on to the last ciphertext block.
  DecryptBlocks(&decryptor, &key_, source, Bits(plain), destination);
  EXPECT_EQ(Bytes(destination, destination + plain.size()), plain);
}

INSTANTIATE_TEST_SUITE_P(ModeLayer, RoundTrip,
                         ::testing::Values(RoundTripCase{ModeECB, false},
                                           RoundTripCase{ModeECB, true},
                                           RoundTripCase{ModeCBC, false},
                                           RoundTripCase{ModeCBC, true}),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) {
                           return std::string(info.param.mode == ModeECB ? "Ecb" : "Cbc") +
                                  (info.param.inPlace ? "InPlace" : "Separate");
                         });

using BlockRoutine = int32_t (*)(CipherInstance*, const KeyInstance*, const uint8_t*, int32_t,
                                 uint8_t*);

// One call that must have no effect. The result is an error code for an unusable mode; otherwise
// it is the given length, so -128 bits return -128.
struct NoWorkCase {
  std::string name;
  uint8_t mode;  // 0 and 3: an instance whose mode was never set
  int32_t bits;
  int32_t result;
};

void PrintTo(const NoWorkCase& c, std::ostream* os) { *os << c.name; }

class NoWork : public ModeLayer, public ::testing::WithParamInterface<NoWorkCase> {};

// Whatever the routine refuses or is given nothing to do, it writes no byte
// and leaves the register alone.
TEST_P(NoWork, WritesNothing) {
  const NoWorkCase& c = GetParam();
  const Bytes input = RandomBytes(2 * kBlockBytes, 6);
  for (BlockRoutine routine : {&EncryptBlocks, &DecryptBlocks}) {
    CipherInstance cipher = Sentinel();
    // Fresh expects InitCipher to succeed, which it does not for modes such as 0 and 3, so those
    // are written straight into a sentinel instance.
    if (c.mode == ModeCBC || c.mode == ModeECB)
      cipher = Fresh(c.mode);
    else
      cipher.mode = c.mode;
    const CipherInstance before = cipher;
    // The known fill makes a stray write show up as a difference.
    Bytes output(input.size(), 0x5A);
    EXPECT_EQ(routine(&cipher, &key_, input.data(), c.bits, output.data()), c.result);
    EXPECT_EQ(output, Bytes(input.size(), 0x5A));
    EXPECT_TRUE(SameInstance(cipher, before));
  }
}

// The cases with an unset mode ask for 256 bits, two whole blocks, so the refusal comes from the
// mode and not from the length.
INSTANTIATE_TEST_SUITE_P(ModeLayer, NoWork,
                         ::testing::Values(NoWorkCase{"ModeNeverSet0", 0, 256, kCipherNotSetUp},
                                           NoWorkCase{"ModeNeverSet3", 3, 256, kCipherNotSetUp},
                                           NoWorkCase{"ModeNeverSetA5", 0xA5, 256, kCipherNotSetUp},
                                           NoWorkCase{"CbcZeroLength", ModeCBC, 0, 0},
                                           NoWorkCase{"CbcNegativeLength", ModeCBC, -128, -128},
                                           NoWorkCase{"EcbZeroLength", ModeECB, 0, 0}),
                         [](const ::testing::TestParamInfo<NoWorkCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace orv
