/*
 * Lists the vector files and turns their parsed lines into cases with one byte convention.
 * FieldsOf names the fields and counters a file's lines carry; CasesOf builds one case per line
 * according to the file's kind, then joins single ECB blocks into runs or links Monte Carlo steps.
 * The builders look fields up by the names FieldsOf gives, so the two must change together.
 */
#include "tests/support/published_vectors.h"

#include <map>

namespace orv::test {
namespace {

constexpr size_t kBlock = 16;

Bytes Block(const PublishedFile& file, const Bytes& field) {
  return file.order == ByteOrder::Printed ? Reversed(field) : field;
}

// Takes the opposite choice from Block, so exactly one of key and blocks is reversed for either
// order. Library key bytes 01 02 03 become 03 02 01 while that file's blocks stay as they are.
Bytes Key(const PublishedFile& file, const Bytes& field) {
  return file.order == ByteOrder::Printed ? field : Reversed(field);
}

bool Decrypting(Chaining chaining) {
  return chaining == Chaining::EcbDecrypt || chaining == Chaining::CbcDecrypt;
}

bool Cbc(Chaining chaining) {
  return chaining == Chaining::CbcEncrypt || chaining == Chaining::CbcDecrypt;
}

VectorCase KnownAnswer(const PublishedFile& file, const Vector& v) {
  VectorCase c;
  c.where = v.where;
  c.key = Key(file, v.at("KEY"));
  c.input = Block(file, v.at("PT"));
  c.output = Block(file, v.at("CT"));
  // Without CBC the case keeps Chaining::None and an empty chain.
  if (Cbc(file.chaining)) {
    c.chaining = file.chaining;
    c.chain = Block(file, v.at("IV"));
  }
  return c;
}

// Neighbouring single-block lines under one key, joined into one ECB run.
void AddRuns(const std::vector<VectorCase>& lines, std::vector<VectorCase>* cases) {
  // Lines with keys A A A B give one 48-byte run for A and none for B, as a run needs at least two
  // lines. Only neighbours join: if A returns later, a new run starts there.
  for (size_t first = 0; first < lines.size();) {
    size_t end = first + 1;
    while (end < lines.size() && lines[end].key == lines[first].key &&
           lines[end].input.size() == kBlock && lines[first].input.size() == kBlock) {
      ++end;
    }
    if (end - first > 1) {
      // The copy brings the shared key and first block. Appending the others is valid because ECB
      // treats each block independently, so the joined output is the joined single outputs.
      VectorCase run = lines[first];
      run.where = "run of " + std::to_string(end - first) + " from " + lines[first].where;
      for (size_t i = first + 1; i < end; ++i) {
        run.input.insert(run.input.end(), lines[i].input.begin(), lines[i].input.end());
        run.output.insert(run.output.end(), lines[i].output.begin(), lines[i].output.end());
      }
      cases->push_back(std::move(run));
    }
    first = end;
  }
}

VectorCase Iterated(const PublishedFile& file, const Vector& v) {
  VectorCase c;
  c.where = v.where;
  c.kind = VectorKind::Iterated;
  c.key = Key(file, v.at("KEY"));
  c.input = Block(file, v.at("PT"));
  // The expected values sit here with their counts, and output stays empty.
  c.iterated = {{100, Block(file, v.at("IT100"))}, {1000, Block(file, v.at("IT1000"))}};
  return c;
}

VectorCase MonteCarloStep(const PublishedFile& file, const Vector& v) {
  const bool decrypting = Decrypting(file.chaining);
  VectorCase c;
  c.where = v.where;
  c.kind = VectorKind::MonteCarlo;
  c.chaining = file.chaining;
  c.key = Key(file, v.at("KEY"));
  // A decrypting step starts from the ciphertext, so CT and PT swap roles as input and output.
  c.input = Block(file, v.at(decrypting ? "CT" : "PT"));
  c.output = Block(file, v.at(decrypting ? "PT" : "CT"));
  if (Cbc(file.chaining)) c.chain = Block(file, v.at("IV"));
  return c;
}

// Each step's successor is the line of the same key size with the next I.
void LinkSteps(const std::vector<Vector>& vectors, std::vector<VectorCase>* steps) {
  std::map<std::pair<long, long>, size_t> byStep;
  for (size_t i = 0; i < vectors.size(); ++i) {
    byStep[{vectors[i].counter("KS"), vectors[i].counter("I")}] = i;
  }
  for (size_t i = 0; i < vectors.size(); ++i) {
    const auto next = byStep.find({vectors[i].counter("KS"), vectors[i].counter("I") + 1});
    // The last step of each key size has no line with I + 1, so hasNext stays false and there is
    // no successor to compare.
    if (next == byStep.end()) continue;
    const VectorCase& successor = (*steps)[next->second];
    VectorCase& step = (*steps)[i];
    step.hasNext = true;
    step.nextKey = successor.key;
    step.nextInput = successor.input;
    step.nextChain = successor.chain;
  }
}

}  // namespace

const std::vector<PublishedFile>& PublishedFiles() {
  using K = VectorKind;
  using O = ByteOrder;
  using C = Chaining;
  static const std::vector<PublishedFile> files = {
      {"nessie_serpent.txt", K::KnownAnswer, O::Library, C::None, 3468},
      {"nessie_serpent_iterated.txt", K::Iterated, O::Library, C::None, 1734},
      {"aes_ecb_vk.txt", K::KnownAnswer, O::Printed, C::None, 576},
      {"aes_ecb_vt.txt", K::KnownAnswer, O::Printed, C::None, 384},
      {"aes_ecb_tbl.txt", K::KnownAnswer, O::Printed, C::None, 1536},
      {"aes_ecb_vk_nessie_order.txt", K::KnownAnswer, O::Library, C::None, 576},
      {"aes_ecb_vt_nessie_order.txt", K::KnownAnswer, O::Library, C::None, 384},
      {"aes_ecb_tbl_nessie_order.txt", K::KnownAnswer, O::Library, C::None, 1536},
      {"aes_ecb_e_m.txt", K::MonteCarlo, O::Printed, C::EcbEncrypt, 1200},
      {"aes_ecb_d_m.txt", K::MonteCarlo, O::Printed, C::EcbDecrypt, 1200},
      {"aes_cbc_e_m.txt", K::MonteCarlo, O::Printed, C::CbcEncrypt, 1200},
      {"aes_cbc_d_m.txt", K::MonteCarlo, O::Printed, C::CbcDecrypt, 1200},
      {"botan_serpent_ecb.txt", K::KnownAnswer, O::Library, C::None, 1047},
      {"cryptopp_serpentv.txt", K::KnownAnswer, O::Library, C::None, 12},
  };
  return files;
}

const std::vector<PublishedFile>& OwnKnownAnswerFiles() {
  using K = VectorKind;
  using O = ByteOrder;
  using C = Chaining;
  // The 35 lines are one three-block line for each of the 32 key lengths, plus one 67-block line
  // each for 16, 24 and 32 bytes.
  static const std::vector<PublishedFile> files = {
      {"ecb.txt", K::KnownAnswer, O::Library, C::None, 35},
      {"cbc.txt", K::KnownAnswer, O::Library, C::CbcEncrypt, 35},
  };
  return files;
}

VectorFields FieldsOf(const PublishedFile& file) {
  switch (file.kind) {
    case VectorKind::KnownAnswer:
      if (Cbc(file.chaining)) return {{"KEY", "IV", "PT", "CT"}, {}, {}};
      return {{"KEY", "PT", "CT"}, {}, {}};
    case VectorKind::Iterated:
      return {{"KEY", "PT", "IT100", "IT1000"}, {}, {}};
    case VectorKind::MonteCarlo:
      if (Cbc(file.chaining)) return {{"KEY", "IV", "PT", "CT"}, {}, {"KS", "I"}};
      return {{"KEY", "PT", "CT"}, {}, {"KS", "I"}};
  }
  // Reached only by a kind outside the enumerators, which then gets no fields.
  return {};
}

std::vector<VectorCase> CasesOf(const PublishedFile& file, const std::vector<Vector>& vectors) {
  std::vector<VectorCase> cases;
  for (const Vector& v : vectors) {
    switch (file.kind) {
      case VectorKind::KnownAnswer:
        cases.push_back(KnownAnswer(file, v));
        break;
      case VectorKind::Iterated:
        cases.push_back(Iterated(file, v));
        break;
      case VectorKind::MonteCarlo:
        cases.push_back(MonteCarloStep(file, v));
        break;
    }
  }
  // CBC lines are left out because each starts from its own IV, so joined blocks would not give
  // the joined outputs. AddRuns reads from a copy since it appends to cases, and growing that
  // vector could invalidate the elements being read.
  if (file.kind == VectorKind::KnownAnswer && file.chaining == Chaining::None)
    AddRuns(std::vector<VectorCase>(cases), &cases);
  // Monte Carlo files get no added runs, so cases still match vectors index by index, as LinkSteps
  // needs.
  if (file.kind == VectorKind::MonteCarlo) LinkSteps(vectors, &cases);
  return cases;
}

}  // namespace orv::test
