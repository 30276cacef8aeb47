// Fewest-gates mode: the circuit is grown one output bit at a time on top of
// every gate built so far, so later outputs reuse earlier gates. For each
// missing output the builder asks how many extra gates it needs (exact for
// small counts, using partly defined intermediate functions), the cheapest
// is built, and so on; randomised choice orders and many restarts per
// circuit explore different sharings.
#include <algorithm>
#include <string>
#include <tuple>

#include "tools/sbox_search/builder.h"
#include "tools/sbox_search/modes.h"
#include "tools/sbox_search/search.h"

namespace sbox_search {
namespace {

constexpr uint64_t kSeed = 20240601;
constexpr int kWorkers = 12;
constexpr int kRestartsPerWorker = 600;  // the committed header's

// One randomised greedy construction; empty gates on failure.
Circuit Construct(const std::array<Truth, 4>& targets, Rng& rng) {
  Circuit c;
  std::vector<Truth> nodes = Simulate({});
  std::array<bool, 4> done{};
  for (int round = 0; round < 4; ++round) {
    int best = -1, best_cost = kMaxGates + 1;
    std::vector<Gate> best_gates;
    int first = rng.Below(4);
    for (int k = 0; k < 4; ++k) {
      int m = (first + k) % 4;
      if (done[m]) continue;
      Builder builder(nodes, rng);
      if (builder.Find(targets[m], 0xFFFF, std::min(kProbeGates, best_cost - 1)) < 0) continue;
      int cost = static_cast<int>(builder.added().size());
      if (cost < best_cost) {
        best = m, best_cost = cost, best_gates = builder.added();
      }
    }
    if (best < 0) {
      // Nothing is close: build a random missing output the long way.
      std::vector<int> missing;
      for (int m = 0; m < 4; ++m)
        if (!done[m]) missing.push_back(m);
      best = missing[rng.Below(static_cast<int>(missing.size()))];
      Builder builder(nodes, rng);
      if (builder.Find(targets[best], 0xFFFF, kMaxGates) < 0) return {};
      best_gates = builder.added();
    }
    Append(c, nodes, best_gates);
    done[best] = true;
  }
  for (int m = 0; m < 4; ++m) c.outputs[m] = Lookup(nodes, targets[m]);
  return c;
}

int Restarts(int effort) { return effort > 0 ? effort : kRestartsPerWorker; }

}  // namespace

// Fewest gates, then the smallest depth.
Circuit FewestGatesSearch(const Table& table, int index, int effort) {
  return BestOfRestarts(
      table, kSeed + 1000 * static_cast<uint64_t>(index), kWorkers, Restarts(effort),
      [](const std::array<Truth, 4>& targets, Rng& rng) {
        Circuit c = Construct(targets, rng);
        return c.gates.empty() ? c : Rebalance(Prune(c));
      },
      [](const Circuit& c) { return std::make_tuple(c.gates.size(), Depth(c)); });
}

std::string FewestGatesRecipe(int effort) {
  return "seed " + std::to_string(kSeed) + ", " + std::to_string(kWorkers) + " workers x " +
         std::to_string(Restarts(effort)) + " restarts per circuit";
}

}  // namespace sbox_search
