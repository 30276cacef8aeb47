// Runs the cipher core on secrets marked undefined for valgrind memcheck:
// the hex codec, the key schedule, both block routines on every block path,
// CBC decryption, and CBC encryption in every variant. valgrind cannot execute AVX-512, so the
// AVX-512 kernels' text also runs here compiled for AVX2, once as on x86-64
// (avx512_kernel_emulated.cpp) and once with the 32-bit DLL's turns (avx512_turns_emulated.cpp).
// memcheck reports any branch or address that depends on a secret; the run must report nothing.
// With
// --canary it instead runs code that branches on a secret and indexes a table with one, which must
// be reported: the proof that the check can fail.
#include <cstdio>
#include <cstring>
#include <string>

#include "cipher/block_runs.h"
#include "cipher/cbc_encrypt.h"
#include "cipher/cpu_features.h"
#include "cipher/serpent.h"
#include "tests/ct/memcheck_check.h"
#include "tests/ct/secret.h"

namespace orv {
extern const BlockKernel kAvx512EmulatedX1Kernel;
extern const BlockKernel kAvx512EmulatedX2Kernel;
extern const BlockKernel kAvx512EmulatedX4Kernel;
extern const BlockKernel kAvx512TurnsEmulatedX1Kernel;
extern const BlockKernel kAvx512TurnsEmulatedX2Kernel;
extern const BlockKernel kAvx512TurnsEmulatedX4Kernel;
}  // namespace orv

namespace orv::ct {
namespace {

constexpr size_t kBlocks = 125;  // 64 + 32 + 16 + 8 + 4 + 1: every kernel width and a tail

void PrepareSecretKey(KeyInstance* key, size_t keyBytes) {
  uint8_t bytes[32];
  for (size_t i = 0; i < keyBytes; ++i) bytes[i] = static_cast<uint8_t>(0x3C * i + 7);
  Secret(bytes, keyBytes);
  char text[65];
  BytesToHex(bytes, text, static_cast<int32_t>(keyBytes));
  text[2 * keyBytes] = '\0';
  // The terminator marks the public length; the digits stay secret.
  const int32_t result = PrepareKey(key, DirEncrypt, static_cast<int32_t>(8 * keyBytes), text);
  Public(&result, sizeof result);
  Expect(result == 1, "PrepareKey on a secret key text");

  uint32_t words[8];
  Expect(HexToWords(static_cast<int32_t>(8 * keyBytes), text, words) > 0, "HexToWords result");

  // The constructors' keyType 2 prepares both records at once.
  KeyInstance encryptKey, decryptKey;
  const int32_t pair =
      PrepareKeyPair(&encryptKey, &decryptKey, static_cast<int32_t>(8 * keyBytes), text);
  Public(&pair, sizeof pair);
  Expect(pair == 1, "PrepareKeyPair on a secret key text");
}

// All three widths, so that 125 blocks meet each: 64 + 32 + 16 + 13 single.
const BlockRunPath kEmulatedAvx512 = {
    "avx512 kernels compiled for avx2",
    CpuHasAvx2,
    {&kAvx512EmulatedX4Kernel, &kAvx512EmulatedX2Kernel, &kAvx512EmulatedX1Kernel, nullptr},
    {&kAvx512EmulatedX4Kernel, &kAvx512EmulatedX2Kernel, &kAvx512EmulatedX1Kernel, nullptr},
    "AVX2"};
const BlockRunPath kEmulatedAvx512Turns = {
    "avx512 32-bit turns compiled for avx2",
    CpuHasAvx2,
    {&kAvx512TurnsEmulatedX4Kernel, &kAvx512TurnsEmulatedX2Kernel, &kAvx512TurnsEmulatedX1Kernel,
     nullptr},
    {&kAvx512TurnsEmulatedX4Kernel, &kAvx512TurnsEmulatedX2Kernel, &kAvx512TurnsEmulatedX1Kernel,
     nullptr},
    "AVX2"};

void RunBlockPaths(const KeyInstance& key) {
  size_t count = 0;
  const BlockRunPath* compiled = AllBlockRunPaths(&count);
  const BlockRunPath* paths[8];
  for (size_t p = 0; p < count; ++p) paths[p] = &compiled[p];
  paths[count++] = &kEmulatedAvx512;
  paths[count++] = &kEmulatedAvx512Turns;
  for (size_t p = 0; p < count; ++p) {
    const BlockRunPath& path = *paths[p];
    if (!path.supported()) {
      std::printf("path %s: not available on this machine (needs %s)\n", path.name, path.needs);
      continue;
    }
    uint8_t data[16 * kBlocks], back[16 * kBlocks], chain[16] = {};
    for (size_t i = 0; i < sizeof data; ++i) data[i] = static_cast<uint8_t>(i * 11);
    uint8_t original[sizeof data];
    std::memcpy(original, data, sizeof data);
    Secret(data, sizeof data);
    Secret(chain, sizeof chain);

    EncryptBlocksWith(path, data, data, kBlocks, key);
    DecryptBlocksWith(path, data, back, kBlocks, key);
    Public(back, sizeof back);
    Expect(std::memcmp(back, original, sizeof back) == 0, "ECB round trip");

    CbcDecryptBlocksWith(path, data, back, kBlocks, key, chain);
    std::printf("path %s: checked\n", path.name);
  }
}

// A variant this machine lacks is named, as a path is; 3 blocks run the
// loop and its set-up.
void RunCbcEncryptVariants(const KeyInstance& key) {
  size_t count = 0;
  const CbcEncryptVariant* variants = AllCbcEncryptVariants(&count);
  for (size_t v = 0; v < count; ++v) {
    const CbcEncryptVariant& variant = variants[v];
    if (!variant.supported()) {
      std::printf("CBC encryption %s: not available on this machine (needs %s)\n", variant.name,
                  variant.needs);
      continue;
    }
    uint8_t data[48], original[48], iv[16] = {9, 8, 7}, chain[16];
    for (size_t i = 0; i < sizeof data; ++i) data[i] = static_cast<uint8_t>(i * 13);
    std::memcpy(original, data, sizeof data);
    Secret(data, sizeof data);
    Secret(iv, sizeof iv);
    std::memcpy(chain, iv, sizeof chain);
    variant.run(data, data, 3, key.roundKeys, chain);
    std::memcpy(chain, iv, sizeof chain);
    SerpentCbcDecryptBlocks(data, data, 3, &key, chain);
    Public(data, sizeof data);
    Expect(std::memcmp(data, original, sizeof data) == 0, "CBC round trip");
    std::printf("CBC encryption %s: checked\n", variant.name);
  }
}

void RunSingleBlocks(const KeyInstance& key) {
  uint8_t block[16] = {1, 2, 3};
  Secret(block, sizeof block);
  SerpentEncrypt(block, block, key.roundKeys);
  SerpentDecrypt(block, block, key.roundKeys);
  Public(block, sizeof block);
  Expect(block[0] == 1 && block[1] == 2 && block[15] == 0, "single-block round trip");
}

// Deliberate leaks, each of a kind the real code must not have.
volatile uint8_t sink;
void Canary() {
  static const uint8_t table[256] = {1, 2, 3};
  uint8_t secret[2] = {5, 9};
  Secret(secret, sizeof secret);
  if (secret[0] == 5) sink = 1;  // branch on a secret
  sink = table[secret[1]];       // address from a secret
}

}  // namespace
}  // namespace orv::ct

int main(int argc, char** argv) {
  using namespace orv::ct;
  return RunMemcheckCheck("cipher ct check", argc, argv, [](bool canary) {
    if (canary) return Canary();
    for (size_t keyBytes : {1u, 16u, 17u, 32u}) {
      orv::KeyInstance key;
      PrepareSecretKey(&key, keyBytes);
      RunSingleBlocks(key);
      RunBlockPaths(key);
      RunCbcEncryptVariants(key);
    }
  });
}
