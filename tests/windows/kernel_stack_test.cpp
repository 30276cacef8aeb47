// What the 32-bit kernels leave on the stack. With eight vector registers
// GCC keeps round-key words broadcast across a vector in a kernel's frame;
// the block runs wipe that stack after the kernels. A leftover would only
// show as key material in memory the caller no longer owns, never as a
// wrong result, so this looks for it: after a run on every path this
// machine has, the stack below the caller holds no round-key word repeated
// across a 16-byte lane, the form a broadcast takes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "cipher/block_runs.h"
#include "cipher/serpent.h"

namespace {

constexpr size_t kWindowBytes = 3 * 8192;

// Round-key words no data word of this test looks like.
void MarkedKey(orv::KeyInstance* key) {
  uint32_t words[orv::kRoundKeyWords];
  for (int i = 0; i < orv::kRoundKeyWords; ++i) words[i] = 0x5A3C0000u + 0x101u * uint32_t(i);
  orv::SetRoundKeys(key, words);
}

bool IsKeyWord(const orv::KeyInstance& key, uint32_t w) {
  for (int i = 0; i < orv::kRoundKeyWords; ++i) {
    if (w == key.roundKeys[i] || w == key.preRotatedKeys[i]) return true;
  }
  return false;
}

// The stack this frame reuses, just below the caller's: where the kernels'
// frames were. Reading what is left there is the point: the empty asm tells
// the compiler the window was written, so it reads the memory as it is.
__attribute__((noinline)) size_t BroadcastKeyLanesBelow(const orv::KeyInstance& key) {
  uint32_t window[kWindowBytes / 4];
  __asm__ volatile("" : "=m"(window));
  size_t found = 0;
  for (size_t i = 0; i + 4 <= kWindowBytes / 4; i += 4) {
    const uint32_t w = window[i];
    if (w != 0 && window[i + 1] == w && window[i + 2] == w && window[i + 3] == w &&
        IsKeyWord(key, w))
      ++found;
  }
  return found;
}

__attribute__((noinline)) void RunPath(const orv::BlockRunPath& path, const orv::KeyInstance& key,
                                       int operation, std::vector<uint8_t>& data) {
  const size_t blocks = data.size() / 16;
  uint8_t chain[16] = {};
  if (operation == 0) orv::EncryptBlocksWith(path, data.data(), data.data(), blocks, key);
  if (operation == 1) orv::DecryptBlocksWith(path, data.data(), data.data(), blocks, key);
  if (operation == 2) orv::CbcDecryptBlocksWith(path, data.data(), data.data(), blocks, key, chain);
}

TEST(KernelStack, NoBroadcastRoundKeyIsLeftBelowTheCaller) {
  orv::KeyInstance key{};
  MarkedKey(&key);
  size_t count = 0;
  const orv::BlockRunPath* paths = orv::AllBlockRunPaths(&count);
  int ran = 0;
  for (size_t p = 0; p < count; ++p) {
    if (!paths[p].supported() || paths[p].encryptKernels[0] == nullptr) continue;
    for (int operation = 0; operation < 3; ++operation) {
      std::vector<uint8_t> data(16 * 125, 0x11);  // every kernel width and a tail
      RunPath(paths[p], key, operation, data);
      EXPECT_EQ(BroadcastKeyLanesBelow(key), 0u)
          << "path " << paths[p].name << ", operation " << operation;
      ++ran;
    }
  }
  EXPECT_GT(ran, 0) << "no kernel path runs on this machine";
}

}  // namespace
