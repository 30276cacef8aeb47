// Multi-block paths against the single-block routines: N blocks at once
// equal N blocks one at a time, for counts that leave every possible tail
// for every kernel width, in place and out of place.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cipher/block_runs.h"
#include "cipher/cbc_encrypt.h"
#include "cipher/cpu_features.h"
#include "cipher/serpent.h"
#include "tests/cipher/block_paths.h"
#include "tests/support/block_path_table.h"
#include "tests/support/random_seed.h"

namespace orv::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Random round keys, not a schedule's: the paths must agree with the
// single-block routines on any table, in both of the record's forms.
struct Fixture {
  uint32_t rk[kRoundKeyWords];
  KeyInstance key;  // rk, set with SetRoundKeys
  Bytes data;
};

// 128 + 64 + ... + 1 blocks: every group width meets every remainder; 23 to
// 25 sit at the edge of a step of three AVX2 groups.
constexpr size_t kBlockCounts[] = {255, 128, 64, 33, 32, 31, 25, 24, 23, 17, 16,
                                   15,  9,   8,  7,  5,  4,  3,  2,  1,  0};

Fixture MakeFixture(std::mt19937& rng, size_t blocks) {
  Fixture f;
  for (uint32_t& w : f.rk) w = rng();
  SetRoundKeys(&f.key, f.rk);
  f.data.resize(16 * blocks + 3);  // + 3: room to start misaligned
  for (uint8_t& b : f.data) b = static_cast<uint8_t>(rng());
  return f;
}

Bytes OneAtATime(void (*fn)(const uint8_t*, uint8_t*, const uint32_t*), const uint8_t* in,
                 size_t blocks, const uint32_t* rk) {
  Bytes out(16 * blocks);
  for (size_t i = 0; i < blocks; ++i) fn(in + 16 * i, out.data() + 16 * i, rk);
  return out;
}

Bytes CbcOneAtATime(const uint8_t* in, size_t blocks, const uint32_t* rk, const uint8_t* iv) {
  Bytes out(16 * blocks);
  const uint8_t* previous = iv;
  for (size_t i = 0; i < blocks; ++i) {
    SerpentDecrypt(in + 16 * i, out.data() + 16 * i, rk);
    for (int j = 0; j < 16; ++j) out[16 * i + j] ^= previous[j];
    previous = in + 16 * i;
  }
  return out;
}

class BlockRunsOnPath : public ::testing::TestWithParam<size_t> {};

TEST_P(BlockRunsOnPath, EqualsOneBlockAtATimeForEveryTail) {
  std::mt19937 rng(TestSeed("EveryPathEqualsOneBlockAtATime"));
  const BlockPath path = BlockPathAt(GetParam());
  ORV_SKIP_UNLESS_PATH_RUNS_HERE(path);
  for (size_t blocks : kBlockCounts) {
    for (size_t offset : {0, 3}) {
      SCOPED_TRACE(std::string(path.name) + ", " + std::to_string(blocks) + " blocks, offset " +
                   std::to_string(offset));
      const Fixture f = MakeFixture(rng, blocks);
      const uint8_t* in = f.data.data() + offset;
      const size_t n = 16 * blocks;

      Bytes out(n + 3);
      path.encrypt(in, out.data() + offset, blocks, f.key);
      EXPECT_EQ(Bytes(out.begin() + offset, out.begin() + offset + n),
                OneAtATime(SerpentEncrypt, in, blocks, f.rk));
      path.decrypt(in, out.data() + offset, blocks, f.key);
      EXPECT_EQ(Bytes(out.begin() + offset, out.begin() + offset + n),
                OneAtATime(SerpentDecrypt, in, blocks, f.rk));

      uint8_t iv[16], chain[16];
      for (uint8_t& b : iv) b = static_cast<uint8_t>(rng());
      std::memcpy(chain, iv, 16);
      Bytes inPlace(in, in + n);
      path.cbcDecrypt(inPlace.data(), inPlace.data(), blocks, f.key, chain);
      EXPECT_EQ(inPlace, CbcOneAtATime(in, blocks, f.rk, iv));
      const uint8_t* lastCipher = blocks ? in + n - 16 : iv;
      EXPECT_EQ(std::memcmp(chain, lastCipher, 16), 0) << "chain is not the last ciphertext block";
    }
  }
}

TEST_P(BlockRunsOnPath, EncryptingInPlaceMatchesSeparateOutput) {
  std::mt19937 rng(TestSeed("EncryptingInPlace"));
  const BlockPath path = BlockPathAt(GetParam());
  ORV_SKIP_UNLESS_PATH_RUNS_HERE(path);
  const size_t blocks = 77;
  const Fixture f = MakeFixture(rng, blocks);
  Bytes separate(16 * blocks), inPlace(f.data.begin(), f.data.begin() + 16 * blocks);
  path.encrypt(f.data.data(), separate.data(), blocks, f.key);
  path.encrypt(inPlace.data(), inPlace.data(), blocks, f.key);
  EXPECT_EQ(inPlace, separate);
  path.decrypt(inPlace.data(), inPlace.data(), blocks, f.key);
  EXPECT_EQ(inPlace, Bytes(f.data.begin(), f.data.begin() + 16 * blocks));
}

// The runs pass over a kernel for fewer blocks than its record's step, so a
// step recorded too wide would hand its runs to the narrower kernels
// unnoticed: each kernel must take exactly one step of that many blocks, and
// nothing of one block fewer.
TEST_P(BlockRunsOnPath, EveryKernelTakesTheStepItsRecordNames) {
  std::mt19937 rng(TestSeed("KernelSteps"));
  const BlockPath path = BlockPathAt(GetParam());
  ORV_SKIP_UNLESS_PATH_RUNS_HERE(path);
  size_t count = 0;
  const BlockRunPath* all = AllBlockRunPaths(&count);
  if (GetParam() >= count) GTEST_SKIP() << path.name << " is CBC encryption: it has no kernels";
  const BlockRunPath& run = all[GetParam()];
  std::vector<const BlockKernel*> kernels;
  for (const BlockKernel* const* k = run.encryptKernels; *k; ++k) kernels.push_back(*k);
  for (const BlockKernel* const* k = run.decryptKernels; *k; ++k) kernels.push_back(*k);
  for (size_t k = 0; k < kernels.size(); ++k) {
    const BlockKernel& kernel = *kernels[k];
    const size_t encryptStep = kernel.encryptBlocksPerStep;
    const size_t decryptStep = kernel.decryptBlocksPerStep;
    SCOPED_TRACE(std::string(path.name) + ", kernel " + std::to_string(k) + ", steps " +
                 std::to_string(encryptStep) + " / " + std::to_string(decryptStep));
    ASSERT_GT(encryptStep, 0u);
    ASSERT_GT(decryptStep, 0u);
    const Fixture f = MakeFixture(rng, std::max(encryptStep, decryptStep));
    const uint32_t* encryptKeys =
        kernel.encryptReadsPreRotatedKeys ? f.key.preRotatedKeys : f.key.roundKeys;
    Bytes out(f.data.size());
    uint8_t chain[16] = {};
    EXPECT_EQ(kernel.encrypt(f.data.data(), out.data(), encryptStep, encryptKeys), encryptStep);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(16 * encryptStep)),
              OneAtATime(SerpentEncrypt, f.data.data(), encryptStep, f.rk));
    EXPECT_EQ(kernel.decrypt(f.data.data(), out.data(), decryptStep, f.key.roundKeys), decryptStep);
    EXPECT_EQ(kernel.cbcDecrypt(f.data.data(), out.data(), decryptStep, f.key.roundKeys, chain),
              decryptStep);
    EXPECT_EQ(kernel.encrypt(f.data.data(), out.data(), encryptStep - 1, encryptKeys), 0u);
    EXPECT_EQ(kernel.decrypt(f.data.data(), out.data(), decryptStep - 1, f.key.roundKeys), 0u);
    EXPECT_EQ(kernel.cbcDecrypt(f.data.data(), out.data(), decryptStep - 1, f.key.roundKeys, chain),
              0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, BlockRunsOnPath, ::testing::ValuesIn(BlockPathIndices()),
                         [](const auto& info) { return BlockPathTestName(info.param); });

TEST(BlockRuns, CbcEncryptionChainsLikeXorThenEncryptOneBlockAtATime) {
  std::mt19937 rng(TestSeed("CbcEncryptionChains"));
  for (size_t blocks : kBlockCounts) {
    SCOPED_TRACE(std::to_string(blocks) + " blocks");
    const Fixture f = MakeFixture(rng, blocks);
    uint8_t iv[16], chain[16];
    for (uint8_t& b : iv) b = static_cast<uint8_t>(rng());

    Bytes expected(16 * blocks);
    uint8_t x[16];
    std::memcpy(x, iv, 16);
    for (size_t i = 0; i < blocks; ++i) {
      for (int j = 0; j < 16; ++j) x[j] ^= f.data[16 * i + j];
      SerpentEncrypt(x, x, f.rk);
      std::memcpy(expected.data() + 16 * i, x, 16);
    }

    std::memcpy(chain, iv, 16);
    Bytes inPlace(f.data.begin(), f.data.begin() + 16 * blocks);
    SerpentCbcEncryptBlocks(inPlace.data(), inPlace.data(), blocks, f.rk, chain);
    EXPECT_EQ(inPlace, expected);
    EXPECT_EQ(std::memcmp(chain, blocks ? expected.data() + 16 * (blocks - 1) : iv, 16), 0);
  }
}

// The chosen path is published without a guard: threads that all ask first,
// at once, must each get the widest path this machine runs, the same one.
TEST(BlockRuns, ChosenPathIsTheWidestSupportedFromEveryThreadAtOnce) {
  size_t count = 0;
  const BlockRunPath* paths = AllBlockRunPaths(&count);
  const BlockRunPath* widest =
      std::find_if(paths, paths + count, [](const BlockRunPath& path) { return path.supported(); });
  ASSERT_NE(widest, paths + count) << "the single-block path runs everywhere";

  constexpr int kThreads = 8;
  std::atomic<bool> go{false};
  std::vector<const BlockRunPath*> chosen(kThreads, nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      chosen[t] = &ChosenBlockRunPath();
    });
  }
  go.store(true);
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(chosen[t], widest) << "thread " << t;
  EXPECT_EQ(&ChosenBlockRunPath(), widest) << "asked again";
}

// The build generates its path list from cipher/block_paths.table; read
// here with a reader of the tests' own, the table must name this build's
// paths in order, each direction's kernels with the steps their records
// take, and the processor features the path asks for.
std::string StepsOf(const BlockKernel* const* kernels, size_t BlockKernel::*step) {
  std::string steps;
  for (const BlockKernel* const* k = kernels; *k; ++k) {
    steps += (steps.empty() ? "" : ",") + std::to_string((*k)->*step);
  }
  return steps;
}

std::string StepsOf(const std::vector<TableKernel>& kernels) {
  std::string steps;
  for (const TableKernel& k : kernels) {
    steps += (steps.empty() ? "" : ",") + std::to_string(k.blocksPerStep);
  }
  return steps;
}

bool MachineHas(const std::vector<std::string>& needs) {
  for (const std::string& need : needs) {
    const bool has = need == "sse2"     ? CpuHasSse2()
                     : need == "avx2"   ? CpuHasAvx2()
                     : need == "avx512" ? CpuHasAvx512()
                                        : (ADD_FAILURE() << "unknown need " << need, false);
    if (!has) return false;
  }
  return true;
}

TEST(BlockPathTable, TheBuildsPathsAreItsRowsWithTheStepsTheRecordsTake) {
  std::vector<BlockPathRow> rows;
  std::string error;
  ASSERT_TRUE(ReadBlockPathRows(ORV_BLOCK_PATH_BUILD, &rows, &error)) << error;
  size_t count = 0;
  const BlockRunPath* paths = AllBlockRunPaths(&count);
  ASSERT_EQ(count, rows.size()) << "paths of the " ORV_BLOCK_PATH_BUILD " build";
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(std::string("row ") + std::to_string(i) + ", " + rows[i].name);
    EXPECT_STREQ(paths[i].name, rows[i].name.c_str());
    EXPECT_EQ(StepsOf(paths[i].encryptKernels, &BlockKernel::encryptBlocksPerStep),
              StepsOf(rows[i].encrypt))
        << "encryption's kernels";
    EXPECT_EQ(StepsOf(paths[i].decryptKernels, &BlockKernel::decryptBlocksPerStep),
              StepsOf(rows[i].decrypt))
        << "decryption's kernels";
    EXPECT_EQ(paths[i].supported(), MachineHas(rows[i].needs));
  }
  EXPECT_TRUE(rows.back().needs.empty()) << "the last path must run everywhere";
}

bool No() { return false; }
bool Yes() { return true; }

// A machine without the preferred variant's instructions takes the next
// one it runs, and the last always; the real choice follows CPUID.
TEST(CbcEncryptChoice, FallsBackToTheFirstVariantTheMachineRuns) {
  const struct {
    bool (*first)();
    bool (*second)();
    size_t expected;
  } cases[] = {{Yes, Yes, 0}, {No, Yes, 1}, {No, No, 2}};
  for (const auto& c : cases) {
    const CbcEncryptVariant variants[] = {{"bmi", c.first, nullptr, ""},
                                          {"other", c.second, nullptr, ""},
                                          {"portable", No, nullptr, ""}};
    EXPECT_EQ(&FirstSupportedCbcEncryptVariant(variants, 3), &variants[c.expected])
        << "first " << c.first() << ", second " << c.second();
  }
  size_t count = 0;
  const CbcEncryptVariant* all = AllCbcEncryptVariants(&count);
  ASSERT_GE(count, 1u);
  EXPECT_STREQ(all[count - 1].name, "portable");
  const bool bmiCompiled = count > 1;
  EXPECT_STREQ(ChosenCbcEncryptVariant().name,
               bmiCompiled && CpuHasBmi1AndBmi2() ? "bmi" : "portable");
}

}  // namespace
}  // namespace orv::test
