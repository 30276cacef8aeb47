// Inputs beyond what the mode layer takes in one run (just under 256 MiB):
// one Encrypt and one Decrypt of more than 300 MiB, each after held-back
// bytes, must give the bytes that the same stream gives in pieces that fit;
// and a quarter gibibyte and more, which a 32-bit host can hold too.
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
#include "tests/e2e/plugin_fixture.h"
#include "tests/support/pseudo_random.h"

namespace orv::large {
namespace {

using standin::HostObject;
using standin::kModeCbc;
using standin::OwnedString;
using test::FillPseudoRandom;

constexpr int32_t kLarge = (int32_t{300} << 20) + 29;
constexpr size_t kPieces[] = {size_t{64} << 20, (size_t{64} << 20) + 3, (size_t{100} << 20) + 11};
const std::string kHead = "held-bytes";  // 10 bytes waiting when the big call comes

class LargeInputs : public test::PluginSession {
 protected:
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
};

TEST_F(LargeInputs, OneCallOfOver300MiBEqualsPieces) {
  if (sizeof(void*) < 8) GTEST_SKIP() << "a 32-bit process cannot hold 1.2 GiB of strings";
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

// Inputs of 256 MiB and more: the mode layer counts bits in 32 bits, so the
// object hands it runs that fit. The result must match pieces that fit.

using e2e::PluginTest;
using e2e::Text;

const std::string kKey = e2e::Pattern(16, 0x61, 5);
const std::string kIv = e2e::Pattern(16, 0x0D, 29);

using LargeInput = PluginTest;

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
}  // namespace orv::large
