// Ternary mode.  AVX-512 computes any Boolean function of three registers in
// one instruction (vpternlogd, the function given as an 8-bit truth table),
// so there a circuit costs its three-input gates, whatever their functions.
// Since any function of three inputs is one gate, a 4-input output never
// needs more than three (two cofactors on three inputs and a select); the
// search looks for sharing that beats that.  Gate `fn` uses the instruction's
// convention: bit (4a + 2b + c) of fn is the value for inputs a, b, c.
//
// Where only eight vector registers exist (32-bit x86), the number of values
// live at once matters as well: the emitted order is the one with the fewest,
// and the count is part of the score.
#include <algorithm>
#include <string>
#include <vector>

#include "tools/sbox_search/modes.h"
#include "tools/sbox_search/search.h"
#include "tools/sbox_search/ternary_circuit.h"

namespace sbox_search {
namespace {

constexpr uint64_t kTernarySeed = 20261224;
constexpr int kTernaryWorkers = 12;
constexpr int kTernaryRestartsPerWorker = 400;  // the committed header's

// One gate over existing nodes realising (v, m), in a random triple order;
// returns false if none does.
bool FindTernaryGate(const std::vector<Truth>& nodes, Truth v, Truth m, Rng& rng,
                     TernaryGate* out) {
  const int n = static_cast<int>(nodes.size());
  const int start = rng.Below(n);
  for (int i0 = 0; i0 < n; ++i0) {
    const int a = (start + i0) % n;
    for (int b = 0; b < n; ++b) {
      if (b == a) continue;
      for (int c = b + 1; c < n; ++c) {
        if (c == a) continue;
        const int fn = TernaryFit(v, m, nodes[a], nodes[b], nodes[c]);
        if (fn >= 0) {
          *out = {static_cast<uint8_t>(fn), a, b, c};
          return true;
        }
      }
    }
  }
  return false;
}

// Gates that let target t be one more gate F(g, p, q): on each class of
// inputs with equal (p, q), t must be constant, g or ~g.  Every polarity
// choice per class is tried; those whose g is itself one gate are returned.
std::vector<TernaryGate> TwoGateHelpers(const std::vector<Truth>& nodes, Truth t, Rng& rng) {
  std::vector<TernaryGate> found;
  const int n = static_cast<int>(nodes.size());
  for (int p = 0; p < n; ++p) {
    for (int q = p + 1; q < n; ++q) {
      std::array<Truth, 4> cls{};
      for (int k = 0; k < 4; ++k)
        cls[k] =
            static_cast<Truth>(((k & 2) ? nodes[p] : ~nodes[p]) & ((k & 1) ? nodes[q] : ~nodes[q]));
      std::array<bool, 4> varies{};
      Truth m = 0;
      for (int k = 0; k < 4; ++k) {
        varies[k] = (t & cls[k]) != 0 && (~t & cls[k]) != 0;
        if (varies[k]) m |= cls[k];
      }
      for (int pol = 0; pol < 16; ++pol) {
        Truth v = 0;
        bool canonical = true;
        for (int k = 0; k < 4; ++k) {
          if (!varies[k]) {
            if ((pol >> k) & 1) canonical = false;  // polarity of a fixed class is moot
            continue;
          }
          v |= static_cast<Truth>(((pol >> k) & 1 ? ~t : t) & cls[k]);
        }
        if (!canonical || m == 0) continue;
        TernaryGate g;
        if (FindTernaryGate(nodes, v, m, rng, &g)) found.push_back(g);
      }
    }
  }
  return found;
}

// Outputs among `missing` that a node set reaches with one more gate.
int OneGateReach(const std::vector<Truth>& nodes, const std::array<Truth, 4>& targets,
                 const std::array<bool, 4>& done) {
  const int n = static_cast<int>(nodes.size());
  int reached = 0;
  for (int m = 0; m < 4; ++m) {
    if (done[m]) continue;
    bool ok = false;
    // Only triples with the newest node are new.
    for (int b = 0; b < n - 1 && !ok; ++b)
      for (int c = b + 1; c < n - 1 && !ok; ++c)
        ok = TernaryFit(targets[m], 0xFFFF, nodes[n - 1], nodes[b], nodes[c]) >= 0;
    reached += ok;
  }
  return reached;
}

TernaryCircuit TernaryConstruct(const std::array<Truth, 4>& targets, Rng& rng) {
  TernaryCircuit c;
  std::vector<Truth> nodes = TernarySimulate({});
  std::array<bool, 4> done{};
  for (;;) {
    for (int m = 0; m < 4; ++m) {
      if (done[m]) continue;
      for (int i = 0; i < static_cast<int>(nodes.size()); ++i)
        if (nodes[i] == targets[m]) done[m] = true, c.outputs[m] = i;
    }
    std::vector<int> missing;
    for (int m = 0; m < 4; ++m)
      if (!done[m]) missing.push_back(m);
    if (missing.empty()) return c;
    // One gate away: build it.
    std::vector<TernaryGate> direct;
    for (int m : missing) {
      TernaryGate g;
      if (FindTernaryGate(nodes, targets[m], 0xFFFF, rng, &g)) direct.push_back(g);
    }
    if (!direct.empty()) {
      AppendTernary(c, nodes, direct[rng.Below(static_cast<int>(direct.size()))]);
      continue;
    }
    // Two gates away: build the helper that brings the most outputs within one
    // gate; ties at random.
    std::vector<TernaryGate> helpers;
    for (int m : missing) {
      std::vector<TernaryGate> h = TwoGateHelpers(nodes, targets[m], rng);
      helpers.insert(helpers.end(), h.begin(), h.end());
    }
    if (!helpers.empty()) {
      int best_reach = -1, ties = 0;
      TernaryGate best{};
      for (const TernaryGate& g : helpers) {
        std::vector<Truth> trial = nodes;
        trial.push_back(TernaryApply(g.fn, nodes[g.a], nodes[g.b], nodes[g.c]));
        const int reach = OneGateReach(trial, targets, done);
        if (reach > best_reach) {
          best_reach = reach, best = g, ties = 1;
        } else if (reach == best_reach && rng.Below(++ties) == 0) {
          best = g;
        }
      }
      AppendTernary(c, nodes, best);
      continue;
    }
    // Otherwise a select on a random input between two cofactors, each one
    // gate of the other three inputs.
    const int m = missing[rng.Below(static_cast<int>(missing.size()))];
    const int s = rng.Below(4);
    std::array<int, 3> rest{};
    for (int j = 0, k = 0; j < 4; ++j)
      if (j != s) rest[k++] = j;
    TernaryGate g0{}, g1{};
    const Truth on = nodes[s];
    FindTernaryGate(std::vector<Truth>{nodes[rest[0]], nodes[rest[1]], nodes[rest[2]]}, targets[m],
                    static_cast<Truth>(~on), rng, &g0);
    FindTernaryGate(std::vector<Truth>{nodes[rest[0]], nodes[rest[1]], nodes[rest[2]]}, targets[m],
                    on, rng, &g1);
    for (TernaryGate* g : {&g0, &g1}) {
      g->a = rest[g->a], g->b = rest[g->b], g->c = rest[g->c];
      AppendTernary(c, nodes, *g);
    }
  }
}
// Fewest gates, then fewest live values, then the smallest depth.
long TernaryCost(const TernaryCircuit& c) {
  return 10000L * static_cast<long>(c.gates.size()) + 100L * LiveValues(c) + TernaryDepth(c);
}

int Restarts(int effort) { return effort > 0 ? effort : kTernaryRestartsPerWorker; }

}  // namespace

TernaryCircuit TernarySearch(const Table& table, int index, int effort) {
  return BestOfRestarts(
      table, kTernarySeed + 1000 * static_cast<uint64_t>(index), kTernaryWorkers, Restarts(effort),
      [](const std::array<Truth, 4>& targets, Rng& rng) {
        return FewestLiveOrder(TernaryPrune(TernaryConstruct(targets, rng)));
      },
      TernaryCost);
}

std::string TernaryRecipe(int effort) {
  return "seed " + std::to_string(kTernarySeed) + ", " + std::to_string(kTernaryWorkers) +
         " workers x " + std::to_string(Restarts(effort)) + " restarts per circuit";
}

}  // namespace sbox_search
