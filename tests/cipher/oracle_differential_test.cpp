// Our cipher against two independent libraries, used as oracles only.
// They take key bytes in library order (the reverse of our key text's
// order) and blocks as we do. nettle takes every key length; libgcrypt is
// right only for 16, 24 and 32 bytes, so it is asked only for those.
#include <gcrypt.h>
#include <nettle/serpent.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cipher/block_paths.h"
#include "tests/cipher/prepared_key.h"
#include "tests/support/hex.h"
#include "tests/support/random_seed.h"

namespace orv::test {
namespace {

// Random keys and texts go through one block path and through an oracle library, and the two
// ciphertexts must match. The oracles share one function signature, key and plaintext in and
// ciphertext out, so a single comparison loop serves both libraries. Each test picks a path by
// index, skips if it cannot run here, and hands the loop the key lengths its oracle may be asked
// for.
constexpr size_t kKeysPerLength = 40;
// 64 + 32 + 16 + 8 + 4 + 1: every kernel width of every path takes part.
constexpr size_t kBlocksPerKey = 125;

Bytes RandomBytes(std::mt19937& rng, size_t n) {
  Bytes b(n);
  for (uint8_t& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

Bytes NettleEncrypt(const Bytes& libraryKey, const Bytes& plain) {
  serpent_ctx ctx;
  serpent_set_key(&ctx, libraryKey.size(), libraryKey.data());
  Bytes out(plain.size());
  serpent_encrypt(&ctx, plain.size(), out.data(), plain.data());
  return out;
}

Bytes GcryptEncrypt(const Bytes& libraryKey, const Bytes& plain) {
  // Any size other than 16 or 24 selects the 256-bit cipher, so callers must keep to the three
  // supported lengths.
  const int algo = libraryKey.size() == 16   ? GCRY_CIPHER_SERPENT128
                   : libraryKey.size() == 24 ? GCRY_CIPHER_SERPENT192
                                             : GCRY_CIPHER_SERPENT256;
  gcry_cipher_hd_t h;
  Bytes out(plain.size());
  // Failure is reported as an empty result, which can never equal the 2000 bytes compared by the
  // caller, so a library error fails the test.
  if (gcry_cipher_open(&h, algo, GCRY_CIPHER_MODE_ECB, 0) != 0) return {};
  const bool ok = gcry_cipher_setkey(h, libraryKey.data(), libraryKey.size()) == 0 &&
                  gcry_cipher_encrypt(h, out.data(), out.size(), plain.data(), plain.size()) == 0;
  gcry_cipher_close(h);
  return ok ? out : Bytes{};
}

// The seed label names the oracle but not the path. The ASSERT macros return from this function
// only, so a caller that did more work afterwards would have to check for a fatal failure itself.
void CompareWithOracle(const BlockPath& path, const char* oracleName,
                       Bytes (*oracle)(const Bytes&, const Bytes&),
                       const std::vector<size_t>& keyLengths) {
  std::mt19937 rng(TestSeed(std::string("oracle ") + oracleName));
  for (size_t keyBytes : keyLengths) {
    for (size_t k = 0; k < kKeysPerLength; ++k) {
      const Bytes ourKey = RandomBytes(rng, keyBytes);
      const Bytes plain = RandomBytes(rng, 16 * kBlocksPerKey);
      KeyInstance key;
      ASSERT_EQ(PrepareFromBytes(&key, ourKey), 1);

      Bytes cipher(plain.size()), back(plain.size());
      path.encrypt(plain.data(), cipher.data(), kBlocksPerKey, key);
      // Decrypts our own ciphertext; as that is compared with the oracle's first, a correct round
      // trip also shows that the oracle's ciphertext decrypts properly.
      path.decrypt(cipher.data(), back.data(), kBlocksPerKey, key);
      const Bytes expected = oracle(Reversed(ourKey), plain);
      ASSERT_EQ(ToHex(cipher), ToHex(expected))
          << oracleName << ", path " << path.name << ", key " << ToHex(ourKey);
      ASSERT_EQ(ToHex(back), ToHex(plain)) << "path " << path.name << ", key " << ToHex(ourKey);
    }
  }
}

class OracleDifferential : public ::testing::TestWithParam<size_t> {};

TEST_P(OracleDifferential, NettleAgreesForEveryKeyLengthFrom1To32Bytes) {
  const BlockPath path = BlockPathAt(GetParam());
  ORV_SKIP_UNLESS_PATH_RUNS_HERE(path);
  std::vector<size_t> lengths;
  // 32 lengths with 40 keys each make 1280 keys per path.
  for (size_t n = 1; n <= 32; ++n) lengths.push_back(n);
  CompareWithOracle(path, "nettle", NettleEncrypt, lengths);
}

TEST_P(OracleDifferential, LibgcryptAgreesFor16_24And32ByteKeys) {
  const BlockPath path = BlockPathAt(GetParam());
  ORV_SKIP_UNLESS_PATH_RUNS_HERE(path);
  // libgcrypt requires the version check before its other calls, as it initializes the library;
  // the control call then marks initialization as finished.
  ASSERT_NE(gcry_check_version(nullptr), nullptr);
  gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  CompareWithOracle(path, "libgcrypt", GcryptEncrypt, {16, 24, 32});
}

INSTANTIATE_TEST_SUITE_P(Paths, OracleDifferential, ::testing::ValuesIn(BlockPathIndices()),
                         [](const auto& info) { return BlockPathTestName(info.param); });

}  // namespace
}  // namespace orv::test
