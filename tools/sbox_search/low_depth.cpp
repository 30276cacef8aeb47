// Low-depth mode.  Single-block encryption waits for every S-box before the
// linear transform can start, so there the cost of a circuit is how many
// cycles a 4-wide machine with unit-latency logic needs for it, not how many
// gates it has.
//
// The AND-NOT mode is the same search for processors with BMI1, whose andn
// computes ~a & b in one instruction: its gates are AND, OR, XOR and
// AND-NOT, and no NOT.  Such gates all give 0 on input 0, so a circuit
// computes the S-box with some input and output words complemented, which
// a round folds into its key words; each run of a worker tries one of the
// sixteen input complements (the output complement follows from it).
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

int Generations(int effort) { return effort > 0 ? effort : kGenerationsPerRun; }

// The gates a mode builds from; a gene's op is an index into them.
// A mode's gates, a gene's op being an index into them; whether its runs
// try input complements; and whether the round's latency (RoundLevels)
// comes before the schedule. With NOT gone the circuits are shallower than
// four ALUs can issue them, and wider cores (six ALUs on Zen 5) wait for the
// chain, not for issue slots; the AND-NOT mode's grids of 3 columns are
// there to find shallow circuits.
struct GateSet {
  std::array<Op, 4> ops;
  bool complements;
  bool round_first;
  int min_columns;
};

constexpr GateSet kWithNot = {{kAnd, kOr, kXor, kNot}, false, false, 4};
constexpr GateSet kWithAndNot = {{kAnd, kOr, kXor, kAndn}, true, true, 3};

// The level of an XOR of terms at the given levels when the two earliest
// always join first, as an out-of-order core runs a chain written in order
// of arrival.
int XorLevel(std::vector<int> terms) {
  std::sort(terms.begin(), terms.end());
  while (terms.size() > 1) {
    const int joined = std::max(terms[0], terms[1]) + 1;
    terms.erase(terms.begin(), terms.begin() + 2);
    terms.insert(std::upper_bound(terms.begin(), terms.end(), joined), joined);
  }
  return terms[0];
}

// The levels of the next round's S-box inputs, given the levels of this
// S-box's outputs a0..a3: the linear transformation with each key word
// folded into the earliest XOR it can join (a key is ready: level -inf),
// every rotation and shift one level.
constexpr int kKeyLevel = -100;
std::array<int, 4> TransformLevels(const std::array<int, 4>& a) {
  const int p0 = a[0] + 1, p2 = a[2] + 1, s0 = p0 + 1;  // <<< 13, <<< 3, << 3
  const int x1 = XorLevel({a[1], p0, p2, kKeyLevel}) + 1;
  const int x3 = XorLevel({a[3], p2, s0, kKeyLevel}) + 1;
  const int y0 = XorLevel({p0, x1, x3, kKeyLevel}) + 1;
  const int y2 = XorLevel({p2, x3, x1 + 1, kKeyLevel}) + 1;
  return {y0, x1, y2, x3};
}

// The profile a round hands on when its S-box outputs are all ready at
// once: x1 and x3 come kEarly levels before x0 and x2.
constexpr int kEarly = 3;
constexpr std::array<int, 4> kInputLevels = {0, -kEarly, 0, -kEarly};

}  // namespace

// The levels one round takes, S-box and linear transformation, with the
// inputs arriving as kInputLevels: how late the next round's inputs are
// ready against that same profile. This is the chain of one block on a
// core with ALUs to spare, which the S-box shapes by giving early the
// outputs the transformation has the longest way from.
int RoundLevels(const Circuit& c) {
  std::vector<int> level(kInputLevels.begin(), kInputLevels.end());
  for (const Gate& g : c.gates)
    level.push_back(1 + std::max(level[g.a], g.op == kNot ? level[g.a] : level[g.b]));
  std::array<int, 4> a{};
  for (int m = 0; m < 4; ++m) a[m] = level[c.outputs[m]];
  const std::array<int, 4> y = TransformLevels(a);
  int latest = 0;
  for (int j = 0; j < 4; ++j) latest = std::max(latest, y[j] - kInputLevels[j]);
  return latest;
}

namespace {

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

long CostOfCorrect(const Circuit& c, const GateSet& set) {
  const long schedule = ScheduleLength(c), depth = Depth(c);
  if (set.round_first)
    return 100000L * RoundLevels(c) + 1000L * schedule + 10L * depth +
           static_cast<long>(c.gates.size());
  return 10000L * schedule + 100L * depth + static_cast<long>(c.gates.size());
}

Phenotype Express(const Genome& genome, const std::array<Truth, 4>& targets, const GateSet& set) {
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
  p.score = wrong_bits > 0 ? 100000000L + wrong_bits : CostOfCorrect(ActiveCircuit(genome, p), set);
  return p;
}

Gate RandomGene(const Genome& genome, int i, const GateSet& set, Rng& rng) {
  const int limit = genome.SourceLimit(i);
  return {set.ops[rng.Below(4)], rng.Below(limit), rng.Below(limit)};
}

void Mutate(Genome& genome, const Phenotype& parent, const GateSet& set, Rng& rng) {
  for (;;) {
    const int i = rng.Below(genome.size());
    Gate& g = genome.genes[i];
    const int limit = genome.SourceLimit(i);
    switch (rng.Below(3)) {
      case 0:
        g.op = set.ops[rng.Below(4)];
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

Evolved RandomStart(const std::array<Truth, 4>& targets, int columns, const GateSet& set,
                    Rng& rng) {
  Evolved e;
  e.genome.columns = columns;
  for (int i = 0; i < e.genome.size(); ++i) e.genome.genes[i] = RandomGene(e.genome, i, set, rng);
  e.phenotype = Express(e.genome, targets, set);
  return e;
}

Evolved Evolve(Evolved parent, const std::array<Truth, 4>& targets, int generations,
               const GateSet& set, Rng& rng) {
  for (int generation = 0; generation < generations; ++generation) {
    Evolved best_child;
    for (int k = 0; k < kOffspring; ++k) {
      Evolved child{parent.genome, {}};
      Mutate(child.genome, parent.phenotype, set, rng);
      child.phenotype = Express(child.genome, targets, set);
      if (k == 0 || child.phenotype.score < best_child.phenotype.score) best_child = child;
    }
    if (best_child.phenotype.score <= parent.phenotype.score) parent = best_child;
  }
  return parent;
}

// Run r's input complement: r itself in the AND-NOT mode (kRunsPerWorker
// runs cover all sixteen), none otherwise.
int InputComplementOfRun(const GateSet& set, int r) { return set.complements ? r % 16 : 0; }

// Returns an empty circuit if no run of this worker found a correct one.
Circuit LowDepthWorker(const Table& table, uint64_t seed, int columns, int generations,
                       const GateSet& set) {
  Rng rng = WorkerRng(seed);
  Evolved best;
  int best_complement = 0;
  for (int r = 0; r < kRunsPerWorker; ++r) {
    const int complement = InputComplementOfRun(set, r);
    const std::array<Truth, 4> targets =
        OutputTruths(ComplementedTable(table, complement, table[complement] * set.complements));
    Evolved e = Evolve(RandomStart(targets, columns, set, rng), targets, generations, set, rng);
    if (r == 0 || e.phenotype.score < best.phenotype.score) best = e, best_complement = complement;
  }
  // Many short runs find the good regions; one long run from the best of them
  // then trims gates.
  const int output_complement = set.complements ? table[best_complement] : 0;
  best = Evolve(best, OutputTruths(ComplementedTable(table, best_complement, output_complement)),
                kPolishFactor * generations, set, rng);
  Circuit c = InIssueOrder(ActiveCircuit(best.genome, best.phenotype));
  c.input_complement = best_complement;
  c.output_complement = output_complement;
  return Verify(c, table) ? c : Circuit{};
}

Circuit Search(const Table& table, int index, int effort, const GateSet& set) {
  // The workers' grids take turns from kMaxColumns down to the mode's
  // smallest: a shallower grid finds shallow circuits more often, but fails
  // outright on some S-boxes.
  const int grids = kMaxColumns - set.min_columns + 1;
  return BestOfWorkers(
      kLowDepthWorkers,
      [&](int w) {
        return LowDepthWorker(table, kLowDepthSeed + 1000 * static_cast<uint64_t>(index) + w,
                              kMaxColumns - w % grids, Generations(effort), set);
      },
      [&](const Circuit& c) { return CostOfCorrect(c, set); });
}

}  // namespace

int ScheduleLength(const Circuit& c) {
  std::vector<int> cycle = IssueCycles(c);
  return cycle.empty() ? 0 : *std::max_element(cycle.begin(), cycle.end());
}

Circuit LowDepthSearch(const Table& table, int index, int effort) {
  return Search(table, index, effort, kWithNot);
}

Circuit AndNotSearch(const Table& table, int index, int effort) {
  return Search(table, index, effort, kWithAndNot);
}

std::string LowDepthRecipe(int effort) {
  return "seed " + std::to_string(kLowDepthSeed) + ", " + std::to_string(kLowDepthWorkers) +
         " workers x " + std::to_string(kRunsPerWorker) + " runs x " +
         std::to_string(Generations(effort)) + " generations,\n// then " +
         std::to_string(kPolishFactor * Generations(effort)) +
         " more on each worker's best; per circuit";
}

}  // namespace sbox_search
