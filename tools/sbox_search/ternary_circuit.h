// Circuits of three-input gates, each any Boolean function of its operands
// given as the 8-bit table of AVX-512's vpternlogd (bit 4a + 2b + c is the
// value for inputs a, b, c), and the tools both ternary modes use.
#ifndef SBOX_SEARCH_TERNARY_CIRCUIT_H
#define SBOX_SEARCH_TERNARY_CIRCUIT_H

#include <array>
#include <cstdint>
#include <vector>

#include "tools/sbox_search/circuit.h"

namespace sbox_search {

struct TernaryGate {
  uint8_t fn;
  int a, b, c;
};

struct TernaryCircuit {
  std::vector<TernaryGate> gates;  // node 4+i is gates[i]
  std::array<int, 4> outputs{{-1, -1, -1, -1}};
};

// The gate function over a, b, c that equals v wherever m is set, or -1 if
// a, b, c do not determine v there.  Undetermined table bits are 0.
int TernaryFit(Truth v, Truth m, Truth a, Truth b, Truth c);
Truth TernaryApply(uint8_t fn, Truth a, Truth b, Truth c);
std::vector<Truth> TernarySimulate(const std::vector<TernaryGate>& gates);
void AppendTernary(TernaryCircuit& c, std::vector<Truth>& nodes, const TernaryGate& g);
// Drops gates no output uses.
TernaryCircuit TernaryPrune(const TernaryCircuit& c);
int TernaryDepth(const TernaryCircuit& c);
// The most values held at once in the listed order, inputs included.
int LiveValues(const TernaryCircuit& c);
// Reorders the gates (dependencies kept) to lower LiveValues.
TernaryCircuit FewestLiveOrder(const TernaryCircuit& c);
// Puts first, in each gate, an operand that dies there (if one does and the
// first does not): vpternlogd overwrites its first operand, so a first
// operand still needed later costs a register copy.  The tables follow the
// operands; the gates, their order, depth and live values stay the same.
TernaryCircuit DyingOperandFirst(const TernaryCircuit& c);
bool Verify(const TernaryCircuit& c, const Table& table);

}  // namespace sbox_search

#endif  // SBOX_SEARCH_TERNARY_CIRCUIT_H
