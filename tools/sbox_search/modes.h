// The search modes, one source each. A mode finds one circuit for one table;
// `index` (0..15: S-boxes, then their inverses) picks the seeds, so a circuit
// does not depend on which others are searched in the same run. `effort` is
// the mode's restarts per worker (or generations per run), 0 for the value
// the committed headers were made with; `Recipe` says in words what made a
// header, for its first lines.
#ifndef SBOX_SEARCH_MODES_H
#define SBOX_SEARCH_MODES_H

#include <string>

#include "tools/sbox_search/circuit.h"
#include "tools/sbox_search/ternary_circuit.h"

namespace sbox_search {

// Fewest two-input gates (fewest_gates.cpp).
Circuit FewestGatesSearch(const Table& table, int index, int effort);
std::string FewestGatesRecipe(int effort);

// Shortest schedule on four unit-latency ALUs (low_depth.cpp).
Circuit LowDepthSearch(const Table& table, int index, int effort);
std::string LowDepthRecipe(int effort);
int ScheduleLength(const Circuit& c);
// The same with AND-NOT for a gate and no NOT, some input and output words
// complemented instead (low_depth.cpp); same recipe.
Circuit AndNotSearch(const Table& table, int index, int effort);
// The levels of one round's chain with the circuit as its S-box (the AND-NOT
// mode's first criterion).
int RoundLevels(const Circuit& c);

// Fewest SIMD instructions, AND-NOT one of them (vector.cpp).
Circuit VectorSearch(const Table& table, int index, int effort);
std::string VectorRecipe(int effort);
int VectorCost(const Circuit& c);
int AndNots(const Circuit& c);

// Fewest three-input gates (ternary.cpp).
TernaryCircuit TernarySearch(const Table& table, int index, int effort);
std::string TernaryRecipe(int effort);

// Three-input gates at depth 2, exhaustive (ternary_shallow.cpp).
TernaryCircuit ShallowTernarySearch(const Table& table);

}  // namespace sbox_search

#endif  // SBOX_SEARCH_MODES_H
