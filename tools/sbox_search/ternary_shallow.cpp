
// Shallow ternary mode: circuits of depth 2, for rounds bound by latency.
// Every output is one gate over the inputs and gates of the first level,
// which are any function of three inputs; any 4-input output is at most two
// of those and a select (x3 ? h1(x0, x1, x2) : h0(x0, x1, x2)), so depth 2
// always exists.  The search lists for each output every way to be one gate
// over the inputs and at most two first-level functions, then finds the
// fewest first-level functions that serve all four outputs by depth-first
// search with a growing budget: exhaustive among circuits whose outputs read
// at most two first-level gates each.
#include <algorithm>
#include <array>
#include <vector>

#include "tools/sbox_search/modes.h"
#include "tools/sbox_search/ternary_circuit.h"

namespace sbox_search {
namespace {

constexpr long kShallowNodeLimit = 200000000;  // per budget; far above what the S-boxes need

struct ShallowOption {
  std::array<int, 2> level1;  // indices into the first-level table, -1 if unused
};

struct ShallowSearch {
  std::vector<Truth> level1;  // distinct first-level functions
  std::vector<TernaryGate> level1_gate;
  std::array<std::vector<ShallowOption>, 4> options;
  std::array<int, 4> chosen{};
  std::vector<int> used;
  long nodes = 0;

  bool Cover(int m, int budget) {
    if (m == 4) return true;
    if (++nodes > kShallowNodeLimit) return false;
    for (size_t i = 0; i < options[m].size(); ++i) {
      const ShallowOption& o = options[m][i];
      int added = 0;
      std::array<int, 2> fresh{{-1, -1}};
      for (int g : o.level1)
        if (g >= 0 && std::find(used.begin(), used.end(), g) == used.end()) fresh[added++] = g;
      if (added > budget) continue;
      for (int k = 0; k < added; ++k) used.push_back(fresh[k]);
      chosen[m] = static_cast<int>(i);
      if (Cover(m + 1, budget - added)) return true;
      used.resize(used.size() - static_cast<size_t>(added));
    }
    return false;
  }
};

}  // namespace

TernaryCircuit ShallowTernarySearch(const Table& table) {
  const std::array<Truth, 4> targets = OutputTruths(table);
  std::array<Truth, 4> in{};
  for (int j = 0; j < 4; ++j) in[j] = InputTruth(j);
  ShallowSearch s;
  // First level: every function of every triple of inputs, once each;
  // constants and plain inputs are left out (inputs are free operands).
  for (int skip = 3; skip >= 0; --skip) {
    std::array<int, 3> t{};
    for (int j = 0, k = 0; j < 4; ++j)
      if (j != skip) t[k++] = j;
    for (int fn = 0; fn < 256; ++fn) {
      const Truth v = TernaryApply(static_cast<uint8_t>(fn), in[t[0]], in[t[1]], in[t[2]]);
      if (v == 0 || v == 0xFFFF || std::find(in.begin(), in.end(), v) != in.end()) continue;
      if (std::find(s.level1.begin(), s.level1.end(), v) != s.level1.end()) continue;
      s.level1.push_back(v);
      s.level1_gate.push_back({static_cast<uint8_t>(fn), t[0], t[1], t[2]});
    }
  }
  const int n1 = static_cast<int>(s.level1.size());
  for (int m = 0; m < 4; ++m) {
    const Truth t = targets[m];
    // Fewest first-level functions first, so the search meets cheap options
    // early.
    for (int a = 0; a < 4; ++a)
      for (int b = a + 1; b < 4; ++b)
        for (int c = b + 1; c < 4; ++c)
          if (TernaryFit(t, 0xFFFF, in[a], in[b], in[c]) >= 0) s.options[m].push_back({{-1, -1}});
    for (int g = 0; g < n1; ++g)
      for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b)
          if (TernaryFit(t, 0xFFFF, s.level1[g], in[a], in[b]) >= 0)
            s.options[m].push_back({{g, -1}});
    for (int g = 0; g < n1; ++g)
      for (int h = g + 1; h < n1; ++h)
        for (int a = 0; a < 4; ++a)
          if (TernaryFit(t, 0xFFFF, s.level1[g], s.level1[h], in[a]) >= 0)
            s.options[m].push_back({{g, h}});
  }
  for (int budget = 0; budget <= 8; ++budget) {
    s.used.clear();
    s.nodes = 0;
    if (!s.Cover(0, budget)) {
      if (s.nodes > kShallowNodeLimit)
        std::fprintf(stderr, "search cut short at %d first-level gates\n", budget);
      continue;
    }
    // Build it: first-level gates, then each output as one gate over the
    // inputs and those, with operands found again by TernaryFit.
    TernaryCircuit c;
    std::vector<Truth> nodes(in.begin(), in.end());
    for (int g : s.used) AppendTernary(c, nodes, s.level1_gate[g]);
    for (int m = 0; m < 4; ++m) {
      const int existing = Lookup(nodes, targets[m]);
      if (existing >= 0) {
        c.outputs[m] = existing;
        continue;
      }
      const int n = static_cast<int>(nodes.size());
      bool built = false;
      for (int a = 0; a < n && !built; ++a)
        for (int b = a + 1; b < n && !built; ++b)
          for (int d = b + 1; d < n && !built; ++d) {
            const int fn = TernaryFit(targets[m], 0xFFFF, nodes[a], nodes[b], nodes[d]);
            if (fn < 0 || (a >= 4 + static_cast<int>(s.used.size())) ||
                (b >= 4 + static_cast<int>(s.used.size())) ||
                (d >= 4 + static_cast<int>(s.used.size())))
              continue;
            AppendTernary(c, nodes, {static_cast<uint8_t>(fn), a, b, d});
            c.outputs[m] = static_cast<int>(nodes.size()) - 1;
            built = true;
          }
      if (!built) return {};
    }
    return FewestLiveOrder(TernaryPrune(c));
  }
  return {};
}

}  // namespace sbox_search
