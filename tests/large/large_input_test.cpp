// Inputs beyond what the mode layer takes in one run (just under 256 MiB):
// one Encrypt and one Decrypt of more than 300 MiB, each after held-back
// bytes, must give the bytes that the same stream gives in pieces that fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "standin_host/serpent_class.h"
#include "standin_host/standin_host.h"

namespace orv::large {
namespace {

using standin::HostObject;
using standin::kModeCbc;
using standin::OwnedString;

constexpr int32_t kLarge = (int32_t{300} << 20) + 29;
constexpr size_t kPieces[] = {size_t{64} << 20, (size_t{64} << 20) + 3, (size_t{100} << 20) + 11};
const std::string kHead = "held-bytes";  // 10 bytes waiting when the big call comes

void FillPseudoRandom(char* bytes, size_t count, uint64_t state) {
  for (size_t i = 0; i < count; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    bytes[i] = static_cast<char>(state);
  }
}

class LargeInputs : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::LoadResult loaded = standin::LoadPlugin(ORV_PLUGIN_PATH);
    ASSERT_NE(loaded.host, nullptr) << loaded.error;
    host_ = std::move(loaded.host);
  }
  void TearDown() override {
    if (!host_) return;
    EXPECT_EQ(host_->stringCounts().live, 0);
    EXPECT_FALSE(host_->anyMisuse());
  }

  HostObject Make(int32_t keyType) {
    HostObject object = host_->newObject();
    object.construct(std::string(32, 'K'), keyType, kModeCbc, std::string(16, 'V'));
    return object;
  }

  // Feeds the head, then `data` in pieces cycling through kPieces, and
  // compares each piece's result with the matching slice of `expected`.
  void ExpectPiecesGive(bool decrypt, std::string_view data, std::string_view expected,
                        const std::optional<std::string>& held) {
    HostObject object = Make(decrypt ? 1 : 0);
    auto feed = [&](const OwnedString& piece) {
      return decrypt ? object.decrypt(piece) : object.encrypt(piece);
    };
    ASSERT_FALSE(feed(host_->makeString(kHead)).isNil());
    size_t at = 0, compared = 0;
    for (size_t i = 0; at < data.size(); ++i) {
      const size_t piece = std::min(kPieces[i % 3], data.size() - at);
      const OwnedString out = feed(host_->makeString(data.substr(at, piece)));
      ASSERT_FALSE(out.isNil()) << "piece at " << at;
      ASSERT_LE(compared + out.bytes().size(), expected.size());
      ASSERT_EQ(0, std::memcmp(out.bytes().data(), expected.data() + compared, out.bytes().size()))
          << "piece at " << at;
      compared += out.bytes().size();
      at += piece;
    }
    EXPECT_EQ(compared, expected.size());
    EXPECT_EQ(decrypt ? object.finishDecrypt() : object.finishEncrypt(), held);
  }

  std::unique_ptr<standin::PluginHost> host_;
};

TEST_F(LargeInputs, OneCallOfOver300MiBEqualsPieces) {
  OwnedString plain = host_->makeString(kLarge);
  FillPseudoRandom(plain.writableBytes(), kLarge, 0x9E3779B97F4A7C15u);
  const size_t produced = (kHead.size() + kLarge) / 16 * 16;
  const std::optional<std::string> tail(std::string(plain.bytes().substr(produced - kHead.size())));

  HostObject sender = Make(0);
  ASSERT_EQ(sender.encrypt(kHead), std::optional<std::string>(""));
  const OwnedString cipherText = sender.encrypt(plain);
  ASSERT_FALSE(cipherText.isNil());
  ASSERT_EQ(cipherText.bytes().size(), produced);
  EXPECT_EQ(sender.finishEncrypt(), tail);
  ExpectPiecesGive(false, plain.bytes(), cipherText.bytes(), tail);

  // Decryption of the ciphertext and a few more bytes, after the same head.
  const int32_t extra = 13;
  OwnedString input = host_->makeString(static_cast<int32_t>(produced) + extra);
  std::memcpy(input.writableBytes(), cipherText.bytes().data(), produced);
  std::memset(input.writableBytes() + produced, 'T', extra);
  const size_t total = kHead.size() + input.bytes().size();
  const size_t decrypted = total / 16 * 16;
  const std::optional<std::string> inputTail(
      std::string(input.bytes().substr(input.bytes().size() - (total - decrypted))));

  HostObject receiver = Make(1);
  ASSERT_EQ(receiver.decrypt(kHead), std::optional<std::string>(""));
  const OwnedString back = receiver.decrypt(input);
  ASSERT_FALSE(back.isNil());
  ASSERT_EQ(back.bytes().size(), decrypted);
  EXPECT_EQ(receiver.finishDecrypt(), inputTail);
  ExpectPiecesGive(true, input.bytes(), back.bytes(), inputTail);
}

}  // namespace
}  // namespace orv::large
