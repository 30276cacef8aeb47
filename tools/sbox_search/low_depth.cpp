// Low-depth mode.  Single-block encryption waits for every S-box before the
// linear transform can start, so there the cost of a circuit is how many
// cycles a 4-wide machine with unit-latency logic needs for it, not how many
// gates it has.
#include <algorithm>
#include <string>
#include <vector>

#include "tools/sbox_search/modes.h"
#include "tools/sbox_search/search.h"

namespace sbox_search {
namespace {

constexpr int kIssueWidth = 4;  // integer ALUs of the machine we schedule for

// Cycles of a greedy list schedule on kIssueWidth unit-latency ALUs: every
// cycle issues the ready gates with the longest path to an output first (ties
// by gate order).  This is what an out-of-order core does with the circuit
// to a good approximation, and a lower bound is max(depth, gates / width).
std::vector<int> IssueCycles(const Circuit& c) {
  const int n = 4 + static_cast<int>(c.gates.size());
  std::vector<int> height(n, 0);
  for (int o : c.outputs) height[o] = std::max(height[o], 1);
  for (int i = n - 1; i >= 4; --i) {
    const Gate& g = c.gates[i - 4];
    height[i] = std::max(height[i], 1);
    height[g.a] = std::max(height[g.a], height[i] + 1);
    if (g.op != kNot) height[g.b] = std::max(height[g.b], height[i] + 1);
  }
  std::vector<int> cycle(n, -1);
  for (int j = 0; j < 4; ++j) cycle[j] = 0;
  int left = n - 4;
  std::vector<int> ready;
  for (int now = 1; left > 0; ++now) {
    ready.clear();
    for (int i = 4; i < n; ++i) {
      if (cycle[i] >= 0) continue;
      const Gate& g = c.gates[i - 4];
      auto done = [&](int p) { return cycle[p] >= 0 && cycle[p] < now; };
      if (done(g.a) && (g.op == kNot || done(g.b))) ready.push_back(i);
    }
    std::stable_sort(ready.begin(), ready.end(),
                     [&](int p, int q) { return height[p] > height[q]; });
    for (size_t k = 0; k < ready.size() && k < static_cast<size_t>(kIssueWidth); ++k, --left)
      cycle[ready[k]] = now;
  }
  return cycle;
}

// Renumbers the gates in issue order, so the emitted text reads as the
// schedule; stable within a cycle, hence still dependency ordered.
Circuit InIssueOrder(const Circuit& c) {
  std::vector<int> cycle = IssueCycles(c);
  std::vector<int> order;
  for (int i = 4; i < 4 + static_cast<int>(c.gates.size()); ++i) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](int p, int q) { return cycle[p] < cycle[q]; });
  return Renumbered(c, order);
}

// The search is Cartesian genetic programming: a genome is a grid of
// `columns` x kGridRows gates, each reading inputs or gates of earlier
// columns, so its depth can never exceed `columns`.  Outputs are not encoded;
// each output bit is taken from the first gate closest to it in Hamming
// distance.  A (1 + kOffspring) strategy mutates only until an active gate
// changes and accepts equal scores, which lets the genome drift through the
// large neutral space.  Scores: wrong output bits first; once correct, schedule
// length, then depth, then gates.
constexpr uint64_t kLowDepthSeed = 20240702;
constexpr int kLowDepthWorkers = 12;
constexpr int kRunsPerWorker = 16;
constexpr int kGenerationsPerRun = 60000;  // the committed header's
constexpr int kOffspring = 4;
constexpr int kPolishFactor = 4;  // generations of the final run, in run lengths
constexpr int kGridRows = 10;
constexpr int kMaxColumns = 5;
constexpr int kMaxGenes = kGridRows * kMaxColumns;

struct Genome {
  int columns = 0;
  std::array<Gate, kMaxGenes> genes{};
  int size() const { return columns * kGridRows; }
  int SourceLimit(int gene) const { return 4 + gene / kGridRows * kGridRows; }  // exclusive
};

struct Phenotype {
  long score = 0;
  std::array<int, 4> outputs{};
  std::array<bool, 4 + kMaxGenes> active{};
};

Circuit ActiveCircuit(const Genome& genome, const Phenotype& p) {
  std::vector<int> remap(4 + kMaxGenes, -1);
  for (int j = 0; j < 4; ++j) remap[j] = j;
  Circuit c;
  for (int i = 0; i < genome.size(); ++i) {
    if (!p.active[4 + i]) continue;
    Gate g = genome.genes[i];
    g.a = remap[g.a];
    g.b = g.op == kNot ? 0 : remap[g.b];
    remap[4 + i] = 4 + static_cast<int>(c.gates.size());
    c.gates.push_back(g);
  }
  for (int m = 0; m < 4; ++m) c.outputs[m] = remap[p.outputs[m]];
  return c;
}

long CostOfCorrect(const Circuit& c) {
  return 10000L * ScheduleLength(c) + 100L * Depth(c) + static_cast<long>(c.gates.size());
}

Phenotype Express(const Genome& genome, const std::array<Truth, 4>& targets) {
  const int n = 4 + genome.size();
  std::array<Truth, 4 + kMaxGenes> value{};
  for (int j = 0; j < 4; ++j) value[j] = InputTruth(j);
  for (int i = 0; i < genome.size(); ++i) {
    const Gate& g = genome.genes[i];
    value[4 + i] = Apply(g.op, value[g.a], value[g.b]);
  }
  Phenotype p;
  int wrong_bits = 0;
  for (int m = 0; m < 4; ++m) {
    int best = 17;
    for (int i = 4; i < n && best > 0; ++i) {
      int d = __builtin_popcount(static_cast<unsigned>(value[i] ^ targets[m]));
      if (d < best) best = d, p.outputs[m] = i;
    }
    wrong_bits += best;
  }
  for (int o : p.outputs) p.active[o] = true;
  for (int i = n - 1; i >= 4; --i) {
    if (!p.active[i]) continue;
    const Gate& g = genome.genes[i - 4];
    p.active[g.a] = true;
    if (g.op != kNot) p.active[g.b] = true;
  }
  p.score = wrong_bits > 0 ? 1000000L + wrong_bits : CostOfCorrect(ActiveCircuit(genome, p));
  return p;
}

Gate RandomGene(const Genome& genome, int i, Rng& rng) {
  const int limit = genome.SourceLimit(i);
  return {static_cast<Op>(rng.Below(4)), rng.Below(limit), rng.Below(limit)};
}

void Mutate(Genome& genome, const Phenotype& parent, Rng& rng) {
  for (;;) {
    const int i = rng.Below(genome.size());
    Gate& g = genome.genes[i];
    const int limit = genome.SourceLimit(i);
    switch (rng.Below(3)) {
      case 0:
        g.op = static_cast<Op>(rng.Below(4));
        break;
      case 1:
        g.a = rng.Below(limit);
        break;
      default:
        g.b = rng.Below(limit);
        break;
    }
    if (parent.active[4 + i]) return;
  }
}

struct Evolved {
  Genome genome;
  Phenotype phenotype;
};

Evolved RandomStart(const std::array<Truth, 4>& targets, int columns, Rng& rng) {
  Evolved e;
  e.genome.columns = columns;
  for (int i = 0; i < e.genome.size(); ++i) e.genome.genes[i] = RandomGene(e.genome, i, rng);
  e.phenotype = Express(e.genome, targets);
  return e;
}

Evolved Evolve(Evolved parent, const std::array<Truth, 4>& targets, int generations, Rng& rng) {
  for (int generation = 0; generation < generations; ++generation) {
    Evolved best_child;
    for (int k = 0; k < kOffspring; ++k) {
      Evolved child{parent.genome, {}};
      Mutate(child.genome, parent.phenotype, rng);
      child.phenotype = Express(child.genome, targets);
      if (k == 0 || child.phenotype.score < best_child.phenotype.score) best_child = child;
    }
    if (best_child.phenotype.score <= parent.phenotype.score) parent = best_child;
  }
  return parent;
}

// Returns an empty circuit if no run of this worker found a correct one.
Circuit LowDepthWorker(const Table& table, uint64_t seed, int columns, int generations) {
  Rng rng = WorkerRng(seed);
  const std::array<Truth, 4> targets = OutputTruths(table);
  Evolved best;
  for (int r = 0; r < kRunsPerWorker; ++r) {
    Evolved e = Evolve(RandomStart(targets, columns, rng), targets, generations, rng);
    if (r == 0 || e.phenotype.score < best.phenotype.score) best = e;
  }
  // Many short runs find the good regions; one long run from the best of them
  // then trims gates.
  best = Evolve(best, targets, kPolishFactor * generations, rng);
  Circuit c = InIssueOrder(ActiveCircuit(best.genome, best.phenotype));
  return Verify(c, table) ? c : Circuit{};
}

int Generations(int effort) { return effort > 0 ? effort : kGenerationsPerRun; }

}  // namespace

int ScheduleLength(const Circuit& c) {
  std::vector<int> cycle = IssueCycles(c);
  return cycle.empty() ? 0 : *std::max_element(cycle.begin(), cycle.end());
}

Circuit LowDepthSearch(const Table& table, int index, int effort) {
  // Half the workers get a depth-4 grid: it finds depth-4 circuits more
  // often, but fails outright on some S-boxes.
  return BestOfWorkers(
      kLowDepthWorkers,
      [&](int w) {
        return LowDepthWorker(table, kLowDepthSeed + 1000 * static_cast<uint64_t>(index) + w,
                              kMaxColumns - w % 2, Generations(effort));
      },
      CostOfCorrect);
}

std::string LowDepthRecipe(int effort) {
  return "seed " + std::to_string(kLowDepthSeed) + ", " + std::to_string(kLowDepthWorkers) +
         " workers x " + std::to_string(kRunsPerWorker) + " runs x " +
         std::to_string(Generations(effort)) + " generations,\n// then " +
         std::to_string(kPolishFactor * Generations(effort)) +
         " more on each worker's best; per circuit";
}

}  // namespace sbox_search
