// Secrets the object leaves behind. The key text is the plug-in's only heap
// block (malloc, then free); this program points the loaded plug-in's calls
// of both at its own, which look into every block as it is freed.
// Redirecting a loaded library's imports works where they are ELF slots; a
// Windows DLL binds its own, so there only the object's own memory is checked
// after it dies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cipher/serpent.h"
#include "tests/e2e/plugin_fixture.h"
#include "tests/soundness/model_check.h"
#include "tests/support/plugin_imports.h"
#include "tests/support/plugin_session.h"

#if !defined(_WIN32)
namespace {

struct FreedBlock {
  void* address = nullptr;
  size_t size = 0;
  bool freed = false;
  bool allZero = false;
};
constexpr size_t kMaxWatched = 8;
FreedBlock gWatched[kMaxWatched];
size_t gWatchedCount = 0;
bool gWatching = false;

// Only the plug-in's calls arrive here.
void* WatchedMalloc(size_t size) {
  void* block = std::malloc(size);
  if (block != nullptr && gWatching && gWatchedCount < kMaxWatched) {
    gWatched[gWatchedCount++] = FreedBlock{block, size, false, false};
  }
  return block;
}

std::vector<FreedBlock> PluginBlocks() {
  return std::vector<FreedBlock>(gWatched, gWatched + gWatchedCount);
}

void WatchedFree(void* block) {
  for (size_t i = 0; i < gWatchedCount; ++i) {
    FreedBlock& watched = gWatched[i];
    if (watched.address != block || watched.freed) continue;
    const unsigned char* bytes = static_cast<const unsigned char*>(block);
    watched.allZero =
        std::all_of(bytes, bytes + watched.size, [](unsigned char b) { return b == 0; });
    watched.freed = true;
  }
  std::free(block);
}

}  // namespace

#endif  // !defined(_WIN32)

namespace orv::soundness {
namespace {

#if !defined(_WIN32)

struct Keying {
  std::string name;
  Text key;
  int32_t keyType;
  int32_t mode;
  size_t keyTextSize;  // the scratch: two digits per key byte used, and a terminator
};

void PrintTo(const Keying& keying, std::ostream* os) { *os << keying.name; }

class Wiping : public test::PluginSession, public ::testing::WithParamInterface<Keying> {
 protected:
  void SetUp() override {
    PluginSession::SetUp();
    if (HasFatalFailure()) return;
    for (const auto& [symbol, replacement] :
         {std::pair<const char*, void*>{"malloc", reinterpret_cast<void*>(&WatchedMalloc)},
          std::pair<const char*, void*>{"free", reinterpret_cast<void*>(&WatchedFree)}}) {
      ASSERT_EQ(test::RedirectImport("OrvSerpent", symbol, replacement), "");
    }
  }
  void TearDown() override {
    // Every string made was let go of, which the session's check leaves out.
    if (host_) {
      EXPECT_EQ(CheckStringAccounting(*host_), "");
    }
    PluginSession::TearDown();
  }
};

std::string Bytes(size_t count, unsigned first) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(first + 13 * i);
  return bytes;
}

TEST_P(Wiping, KeyTextIsZeroWhenFreedAndInstanceDataWhenDestroyed) {
  const Keying& keying = GetParam();
  standin::HostObject object = host_->newObject();

  gWatchedCount = 0;
  gWatching = true;
  object.construct(keying.key, keying.keyType, keying.mode, Bytes(16, 0x70));
  gWatching = false;
  const std::vector<FreedBlock> blocks = PluginBlocks();
  ASSERT_EQ(blocks.size(), 1u) << "one key-text block per constructor";
  EXPECT_EQ(blocks[0].size, keying.keyTextSize);
  EXPECT_TRUE(blocks[0].freed) << "the constructor keeps its key text";
  EXPECT_TRUE(blocks[0].allZero) << "key text freed unwiped";

  // Fill both carries and move the register, so every secret field is in use.
  object.encrypt(Bytes(16 * 9 + 7, 1));
  object.decrypt(Bytes(16 * 5 + 3, 2));
  const std::vector<unsigned char> alive(object.instanceData(),
                                         object.instanceData() + object.instanceDataSize());
  // At least one key's round keys, or the check below would show nothing.
  ASSERT_GT(alive.size() - std::count(alive.begin(), alive.end(), 0), 4 * 132u)
      << "the object holds too little to show a wipe";

  const std::vector<unsigned char> dead = object.destroy();
  ASSERT_EQ(dead.size(), alive.size());
  std::vector<size_t> leftover;
  for (size_t i = 0; i < dead.size(); ++i) {
    if (dead[i] != 0) leftover.push_back(i);
  }
  EXPECT_TRUE(leftover.empty()) << leftover.size() << " bytes left, the first at offset "
                                << (leftover.empty() ? 0 : leftover[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Soundness, Wiping,
    ::testing::Values(Keying{"OneByteKeyBothDirectionsEcb", Bytes(1, 9), 2, kModeEcb, 3},
                      Keying{"SixteenByteKeyBothCbc", Bytes(16, 9), 2, kModeCbc, 33},
                      Keying{"LongKeyIsCutTo32", Bytes(45, 9), 2, kModeCbc, 65},
                      Keying{"EncryptKeyOnlyCbc", Bytes(20, 9), 0, kModeCbc, 41},
                      Keying{"DecryptKeyOnlyEcb", Bytes(24, 9), 1, kModeEcb, 49},
                      Keying{"DefaultKey", std::nullopt, 2, kModeCbc, 33}),
    [](const ::testing::TestParamInfo<Keying>& info) { return info.param.name; });

#endif  // !defined(_WIN32)

// The object's own memory once it is destroyed, on every platform.

using e2e::Contains;
using e2e::HostObject;
using e2e::kKeyTypeBoth;
using e2e::Pattern;
using e2e::PluginTest;

const std::string kIv = Pattern(16, 0x0D, 29);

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
      {"pre-rotated round keys", AsText(prepared.preRotatedKeys + 64, 64)},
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

}  // namespace
}  // namespace orv::soundness
