// Every published vector on every block path: the NESSIE sets with their
// iterated values, the AES-candidate known answers and Monte Carlo runs, and
// the two libraries' files; then the project's own known answers (every key
// length, ECB and CBC). One test per file and path; a path this machine
// cannot run, or a published file that is not there, is reported as skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

#include "tests/cipher/block_paths.h"
#include "tests/cipher/prepared_key.h"
#include "tests/support/published_vectors.h"

namespace orv::test {
namespace {

constexpr size_t kBlock = 16;

Bytes Xor(Bytes a, const Bytes& b) {
  for (size_t i = 0; i < a.size(); ++i) a[i] ^= b[i];
  return a;
}

// The outer step's key rule, stated for library-order keys: the key XOR the
// last |K| bytes of (previous || last). Our key bytes are the reverse.
Bytes NextKey(const Bytes& key, const Bytes& previous, const Bytes& last) {
  Bytes joined = previous;
  joined.insert(joined.end(), last.begin(), last.end());
  const Bytes tail(joined.end() - static_cast<long>(key.size()), joined.end());
  return Xor(key, Reversed(tail));
}

// CBC encryption is one chain, a block at a time (a CBC encryption variant
// runs it whole, and must leave the last block as the chain); decryption
// takes every block at once, through the path's wide kernels.
void CheckCbcKnownAnswer(const VectorCase& c, const BlockPath& path, const KeyInstance& key) {
  const size_t blocks = c.input.size() / kBlock;
  Bytes out, chain = c.chain;
  if (path.cbcEncrypt) {
    out.resize(c.input.size());
    path.cbcEncrypt(c.input.data(), out.data(), blocks, key, chain.data());
    EXPECT_EQ(ToHex(chain), ToHex(Bytes(out.end() - kBlock, out.end()))) << "chain left";
  } else {
    for (size_t i = 0; i < blocks; ++i) {
      const auto first = c.input.begin() + static_cast<long>(kBlock * i);
      chain = Xor(Bytes(first, first + kBlock), chain);
      path.encrypt(chain.data(), chain.data(), 1, key);
      out.insert(out.end(), chain.begin(), chain.end());
    }
  }
  EXPECT_EQ(ToHex(out), ToHex(c.output));
  chain = c.chain;
  path.cbcDecrypt(c.output.data(), out.data(), blocks, key, chain.data());
  EXPECT_EQ(ToHex(out), ToHex(c.input));
}

void CheckKnownAnswer(const VectorCase& c, const BlockPath& path, const KeyInstance& key) {
  ASSERT_EQ(c.input.size(), c.output.size());
  ASSERT_EQ(c.input.size() % kBlock, 0u);
  if (c.chaining == Chaining::CbcEncrypt) return CheckCbcKnownAnswer(c, path, key);
  const size_t blocks = c.input.size() / kBlock;
  Bytes out(c.input.size());
  path.encrypt(c.input.data(), out.data(), blocks, key);
  EXPECT_EQ(ToHex(out), ToHex(c.output));
  path.decrypt(c.output.data(), out.data(), blocks, key);
  EXPECT_EQ(ToHex(out), ToHex(c.input));
}

void CheckIterated(const VectorCase& c, const BlockPath& path, const KeyInstance& key) {
  Bytes x = c.input;
  int done = 0;
  for (const auto& [count, expected] : c.iterated) {
    for (; done < count; ++done) path.encrypt(x.data(), x.data(), 1, key);
    EXPECT_EQ(ToHex(x), ToHex(expected)) << "after " << count;
  }
  for (; done > 0; --done) path.decrypt(x.data(), x.data(), 1, key);
  EXPECT_EQ(ToHex(x), ToHex(c.input)) << "decrypted back";
}

// One outer step: the inner operations one block at a time, as each depends
// on the one before; then the rule that makes the next step's inputs.
void CheckMonteCarlo(const VectorCase& c, const BlockPath& path, const KeyInstance& key) {
  Bytes x = c.input, previous(kBlock), chain = c.chain, beforePrevious(kBlock);
  Bytes nextInput, nextChain;
  switch (c.chaining) {
    case Chaining::EcbEncrypt:
    case Chaining::EcbDecrypt:
      for (int j = 0; j < kMonteCarloInnerSteps; ++j) {
        previous = x;
        if (c.chaining == Chaining::EcbEncrypt) {
          path.encrypt(x.data(), x.data(), 1, key);
        } else {
          path.decrypt(x.data(), x.data(), 1, key);
        }
      }
      nextInput = x;
      break;
    case Chaining::CbcEncrypt: {
      // C_j = E(P_j xor CV_j), CV_(j+1) = C_j; P_1 = IV, P_(j+1) = C_(j-1).
      Bytes plain = x;
      for (int j = 0; j < kMonteCarloInnerSteps; ++j) {
        Bytes block = plain;
        if (path.cbcEncrypt) {
          Bytes carried = chain;
          path.cbcEncrypt(block.data(), block.data(), 1, key, carried.data());
        } else {
          block = Xor(plain, chain);
          path.encrypt(block.data(), block.data(), 1, key);
        }
        plain = j == 0 ? c.chain : previous;
        previous = chain = block;
        if (j == kMonteCarloInnerSteps - 2) beforePrevious = block;
      }
      x = chain;
      previous = beforePrevious;
      nextInput = previous;
      nextChain = x;
      break;
    }
    case Chaining::CbcDecrypt:
      // P_j = D(C_j) xor CV_j, CV_(j+1) = C_j, C_(j+1) = P_j.
      for (int j = 0; j < kMonteCarloInnerSteps; ++j) {
        previous = x;
        Bytes plain(kBlock);
        path.cbcDecrypt(x.data(), plain.data(), 1, key, chain.data());
        x = plain;
      }
      nextInput = x;
      nextChain = previous;
      break;
    case Chaining::None:
      FAIL() << "a Monte Carlo step without its chaining";
  }
  ASSERT_EQ(ToHex(x), ToHex(c.output));
  if (!c.hasNext) return;
  EXPECT_EQ(ToHex(NextKey(c.key, previous, x)), ToHex(c.nextKey)) << "next key";
  EXPECT_EQ(ToHex(nextInput), ToHex(c.nextInput)) << "next input";
  EXPECT_EQ(ToHex(nextChain), ToHex(c.nextChain)) << "next register";
}

void Check(const VectorCase& c, const BlockPath& path) {
  SCOPED_TRACE(c.where);
  KeyInstance key;
  ASSERT_EQ(PrepareFromBytes(&key, c.key), 1);
  switch (c.kind) {
    case VectorKind::KnownAnswer:
      return CheckKnownAnswer(c, path, key);
    case VectorKind::Iterated:
      return CheckIterated(c, path, key);
    case VectorKind::MonteCarlo:
      return CheckMonteCarlo(c, path, key);
  }
}

using FileOnPath = std::tuple<PublishedFile, size_t>;  // a file and an index into the paths

class PublishedVectors : public ::testing::TestWithParam<FileOnPath> {};

void CheckFile(const PublishedFile& published, const VectorFile& file, const BlockPath& path) {
  ASSERT_EQ(file.error, "");
  ASSERT_EQ(file.vectors.size(), published.vectors);
  const std::vector<VectorCase> cases = CasesOf(published, file.vectors);
  for (const VectorCase& c : cases) {
    Check(c, path);
    if (::testing::Test::HasFatalFailure()) return;
  }
  if (published.kind == VectorKind::MonteCarlo) {
    const size_t linked =
        std::count_if(cases.begin(), cases.end(), [](const VectorCase& c) { return c.hasNext; });
    EXPECT_EQ(linked, published.vectors - 3) << "every step but each key size's last has a next";
  }
}

TEST_P(PublishedVectors, EveryVectorOnThePath) {
  const auto& [published, pathIndex] = GetParam();
  const BlockPath path = BlockPathAt(pathIndex);
  ORV_SKIP_UNLESS_PATH_RUNS_HERE(path);
  const VectorFile file =
      LoadVectorFile(std::string("published/") + published.name, FieldsOf(published));
  if (file.missing) GTEST_SKIP() << file.error;
  CheckFile(published, file, path);
}

// The project's own known answers, never skipped for want of the files.
class OwnKnownAnswers : public ::testing::TestWithParam<FileOnPath> {};

TEST_P(OwnKnownAnswers, EveryVectorOnThePath) {
  const auto& [own, pathIndex] = GetParam();
  const BlockPath path = BlockPathAt(pathIndex);
  ORV_SKIP_UNLESS_PATH_RUNS_HERE(path);
  CheckFile(own, LoadOwnVectorFile(own.name, FieldsOf(own)), path);
}

std::string CaseName(const ::testing::TestParamInfo<FileOnPath>& info) {
  std::string name = std::string(std::get<0>(info.param).name) + "_on_" +
                     BlockPathTestName(std::get<1>(info.param));
  name = name.substr(0, name.find(".txt")) + name.substr(name.find(".txt") + 4);
  for (char& ch : name) {
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

// Every file on every path, but the decrypting Monte Carlo runs on a CBC
// encryption variant: they would only rerun the chosen block path's
// decryption, millions of blocks a time.
std::vector<FileOnPath> FilesOnPaths(const std::vector<PublishedFile>& files) {
  size_t blockPaths = 0;
  AllBlockRunPaths(&blockPaths);
  std::vector<FileOnPath> combinations;
  for (const PublishedFile& file : files) {
    const bool decrypts =
        file.chaining == Chaining::EcbDecrypt || file.chaining == Chaining::CbcDecrypt;
    for (size_t path : BlockPathIndices()) {
      if (decrypts && file.kind == VectorKind::MonteCarlo && path >= blockPaths) continue;
      combinations.emplace_back(file, path);
    }
  }
  return combinations;
}

INSTANTIATE_TEST_SUITE_P(Published, PublishedVectors,
                         ::testing::ValuesIn(FilesOnPaths(PublishedFiles())), CaseName);
INSTANTIATE_TEST_SUITE_P(Own, OwnKnownAnswers,
                         ::testing::Combine(::testing::ValuesIn(OwnKnownAnswerFiles()),
                                            ::testing::ValuesIn(BlockPathIndices())),
                         CaseName);

}  // namespace
}  // namespace orv::test
