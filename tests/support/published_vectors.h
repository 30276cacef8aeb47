// The published vector set in ORV_VECTORS_DIR/published (see its README.md):
// which files there are, how many vectors each holds, and each line turned
// into a case in our conventions, so that one loop can check them all.
//
// Our conventions: key bytes as our key text spells them; blocks in our block
// layout (word j from bytes 4j..4j+3, least significant first); a CBC
// register in block layout. Library-order files (NESSIE, the libraries):
// blocks unchanged, key bytes reversed. Files printed as numbers (the
// AES-candidate files): the key text is ours as printed, blocks are reversed,
// and the register starts as the printed IV reversed.
#ifndef ORV_TESTS_SUPPORT_PUBLISHED_VECTORS_H
#define ORV_TESTS_SUPPORT_PUBLISHED_VECTORS_H

#include <cstddef>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/vector_file.h"

namespace orv::test {

enum class ByteOrder { Library, Printed };
enum class VectorKind {
  KnownAnswer,  // Encrypt(key, input) = output, any number of blocks: ECB, or
                // CBC from the register IV where the chaining says so
  Iterated,     // X := Encrypt(key, X) from input; given values after given counts
  MonteCarlo,   // one outer step of a chained run, and the next step's inputs
};
// How a Monte Carlo step runs its 10000 inner operations.
enum class Chaining { None, EcbEncrypt, EcbDecrypt, CbcEncrypt, CbcDecrypt };

struct PublishedFile {
  const char* name;  // under published/, or known_answers/ for our own
  VectorKind kind;
  ByteOrder order;
  Chaining chaining;
  size_t vectors;  // lines of data: a truncated or padded file fails
};

struct VectorCase {
  std::string where;
  VectorKind kind = VectorKind::KnownAnswer;
  Chaining chaining = Chaining::None;
  Bytes key;
  Bytes input;   // plaintext, or ciphertext for a decrypting Monte Carlo step
  Bytes output;  // what the input must give
  Bytes chain;   // CBC: the register's first value (block layout)
  std::vector<std::pair<int, Bytes>> iterated;  // (count, value after count encryptions)
  // A Monte Carlo step's successor, which the chaining rule must give.
  bool hasNext = false;
  Bytes nextKey, nextInput, nextChain;
};

constexpr int kMonteCarloInnerSteps = 10000;

inline void PrintTo(const PublishedFile& file, std::ostream* os) { *os << file.name; }

const std::vector<PublishedFile>& PublishedFiles();
// The project's own known answers, under tests/support/known_answers/ (made
// from two libraries by tests/support/make_known_answers.cpp): every key
// length in ECB and CBC, there in every clone, with or without the published
// files.
const std::vector<PublishedFile>& OwnKnownAnswerFiles();
VectorFields FieldsOf(const PublishedFile& file);
// Every line as a case, and for known answers also every run of neighbouring
// lines under one key as one multi-block case, so that wide kernels see them.
std::vector<VectorCase> CasesOf(const PublishedFile& file, const std::vector<Vector>& vectors);

}  // namespace orv::test

#endif  // ORV_TESTS_SUPPORT_PUBLISHED_VECTORS_H
