// Random sequences of constructor and method calls, with nil and arbitrary
// arguments and refused strings, checked call by call against the stream
// model and a second object. The fuzzer explores the same ground without
// bounds (tests/fuzz); here a fixed seed keeps every run identical.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "tests/soundness/model_check.h"

namespace orv::soundness {
namespace {

constexpr uint32_t kSeed = 0x5EC0DE;
constexpr int kSequences = 400;
constexpr int kCallsPerSequence = 30;

class CallGenerator {
 public:
  explicit CallGenerator(uint32_t seed) : random_(seed) {}

  std::vector<Call> Sequence(int count) {
    std::vector<Call> calls;
    // Most sequences start with a constructor, some never get one.
    if (Chance(90)) calls.push_back(Constructor());
    while (static_cast<int>(calls.size()) < count) calls.push_back(Next());
    return calls;
  }

 private:
  bool Chance(int percent) { return Below(100) < static_cast<uint32_t>(percent); }
  uint32_t Below(uint32_t bound) {
    return std::uniform_int_distribution<uint32_t>(0, bound - 1)(random_);
  }

  template <typename T>
  T Pick(std::initializer_list<T> values) {
    return values.begin()[Below(static_cast<uint32_t>(values.size()))];
  }

  // Lengths near block boundaries, and now and then long enough for the
  // widest multi-block kernels and their tails.
  size_t Length() {
    if (Chance(10)) return Below(1200);
    return Pick<size_t>({0, 1, 5, 15, 16, 17, 31, 32, 33, 47, 48, 64, 100}) +
           (Chance(30) ? Below(16) : 0);
  }

  std::string Bytes(size_t count) {
    std::string bytes(count, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random_());
    return bytes;
  }

  Text MaybeNil(size_t length) {
    if (Chance(8)) return std::nullopt;
    return Bytes(length);
  }

  Call Constructor() {
    Call call;
    call.kind = Chance(50) ? CallKind::Construct : CallKind::ConstructWithIv;
    call.key = MaybeNil(Pick<size_t>({0, 1, 7, 16, 17, 24, 31, 32, 33, 45}));
    call.keyType = Chance(85) ? Pick<int32_t>({0, 1, 2, 2, 2, 3})
                              : Pick<int32_t>({-1, -9, 77, std::numeric_limits<int32_t>::min(),
                                               std::numeric_limits<int32_t>::max()});
    call.mode =
        Chance(85) ? Pick<int32_t>({kModeEcb, kModeCbc, kModeCbc}) : Pick<int32_t>({0, 3, -2, 258});
    call.iv = MaybeNil(Pick<size_t>({0, 15, 16, 16, 20}));
    call.stringRefused = Chance(10);
    return call;
  }

  Call Next() {
    const uint32_t roll = Below(100);
    if (roll < 6) return Constructor();
    Call call;
    if (roll < 40) {
      call.kind = CallKind::Encrypt;
    } else if (roll < 74) {
      call.kind = CallKind::Decrypt;
    } else {
      call.kind = roll < 87 ? CallKind::FinishEncrypt : CallKind::FinishDecrypt;
    }
    call.data = MaybeNil(Length());
    call.stringRefused = Chance(10);
    return call;
  }

  std::mt19937 random_;
};

TEST(ModelSequences, EveryCallAgreesWithTheModelAndTheSecondObject) {
  standin::LoadResult loaded = standin::LoadPlugin(ORV_PLUGIN_PATH);
  ASSERT_NE(loaded.host, nullptr) << loaded.error;
  CallGenerator generator(kSeed);
  for (int sequence = 0; sequence < kSequences; ++sequence) {
    const std::vector<Call> calls = generator.Sequence(kCallsPerSequence);
    const std::string problem = CheckAgainstModel(*loaded.host, calls);
    ASSERT_EQ(problem, "") << "sequence " << sequence + 1;
    loaded.host->discardDeadStrings();
  }
  EXPECT_EQ(CheckStringAccounting(*loaded.host), "");
}

}  // namespace
}  // namespace orv::soundness
