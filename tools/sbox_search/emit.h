// Writes a set of circuits as a header of cipher/: generic C++ templates
// over the word type W, a table of their figures in the first lines, and
// the set as one type whose members the rounds name.
#ifndef SBOX_SEARCH_EMIT_H
#define SBOX_SEARCH_EMIT_H

#include <string>
#include <vector>

#include "tools/sbox_search/circuit.h"
#include "tools/sbox_search/ternary_circuit.h"

namespace sbox_search {

enum class Kind { kFewestGates, kLowDepth, kAndNot, kVector, kTernary, kTernaryShallow };

struct HeaderPlan {
  Kind kind;
  std::string file;  // path from the repository root, as the first line names it
  std::string set;   // the set's type is <set>Circuits; its circuits <prefix>Sbox0...
  std::string prefix;
  std::string guard;
  std::string arguments;  // sbox_search's arguments besides the output path
  std::string recipe;     // what else decided the result: seeds, workers, effort
};

// One circuit of the set: its name, and for the per-set type whether it is
// an S-box or an inverse and which one.
struct Named {
  std::string name;
  bool inverse;
  int number;
};

std::string TwoInputHeader(const HeaderPlan& plan, const std::vector<Named>& names,
                           const std::vector<Circuit>& circuits);
std::string TernaryHeader(const HeaderPlan& plan, const std::vector<Named>& names,
                          const std::vector<TernaryCircuit>& circuits);
std::string Summary(const Circuit& c, bool with_schedule, bool vector);
// The header's second line (two for a long recipe): how it was made.
std::string RunLine(const HeaderPlan& plan);

}  // namespace sbox_search

#endif  // SBOX_SEARCH_EMIT_H
