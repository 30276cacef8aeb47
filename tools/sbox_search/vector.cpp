// Vector mode.  x86 vector units have AND-NOT (~a & b in one instruction)
// but no NOT, OR-NOT or XNOR: a complement costs an instruction only where a
// consumer cannot absorb it.  Since De Morgan turns an AND or OR of any
// operand polarities into one AND, OR or AND-NOT of the stored values (with
// the result possibly complemented), the cost of a circuit is its two-input
// gates plus the NOTs that settle the polarity of what is left: the outputs,
// and operands whose stored form ended up the wrong way round.  So the search
// offers the builder every node in both polarities for free, and Polarize
// then decides where NOTs are really needed.
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "tools/sbox_search/builder.h"
#include "tools/sbox_search/modes.h"
#include "tools/sbox_search/search.h"

namespace sbox_search {
namespace {

constexpr uint64_t kVectorSeed = 20240815;
constexpr int kVectorWorkers = 12;
constexpr int kVectorRestartsPerWorker = 120;  // the committed header's

struct Literal {
  int node;
  bool inverted;
};

// Appends ~node once and returns its index.
int NotOf(Circuit& c, std::vector<Truth>& nodes, int node) {
  for (size_t i = 0; i < c.gates.size(); ++i)
    if (c.gates[i].op == kNot && c.gates[i].a == node) return 4 + static_cast<int>(i);
  Append(c, nodes, {{kNot, node, 0}});
  return static_cast<int>(nodes.size()) - 1;
}

// Like Construct, but the builder sees every non-NOT node and its complement,
// and gate counts leave out the complements.
Circuit VectorConstruct(const std::array<Truth, 4>& targets, Rng& rng) {
  Circuit c;
  std::vector<Truth> nodes = Simulate({});
  std::array<bool, 4> done{};
  for (int round = 0; round < 4; ++round) {
    std::vector<Literal> literals;
    for (int i = 0; i < static_cast<int>(nodes.size()); ++i)
      if (i < 4 || c.gates[i - 4].op != kNot) literals.push_back({i, false});
    const size_t plain = literals.size();
    for (size_t k = 0; k < plain; ++k) literals.push_back({literals[k].node, true});
    std::vector<Truth> view;
    for (const Literal& l : literals)
      view.push_back(l.inverted ? static_cast<Truth>(~nodes[l.node]) : nodes[l.node]);

    int best = -1, best_cost = kMaxGates + 1, best_root = -1;
    std::vector<Gate> best_gates;
    int first = rng.Below(4);
    for (int k = 0; k < 4; ++k) {
      int m = (first + k) % 4;
      if (done[m]) continue;
      Builder builder(view, rng);
      int root = builder.Find(targets[m], 0xFFFF, std::min(kProbeGates, best_cost - 1));
      if (root < 0) continue;
      int cost = static_cast<int>(builder.added().size());
      if (cost < best_cost)
        best = m, best_cost = cost, best_gates = builder.added(), best_root = root;
    }
    if (best < 0) {
      std::vector<int> missing;
      for (int m = 0; m < 4; ++m)
        if (!done[m]) missing.push_back(m);
      best = missing[rng.Below(static_cast<int>(missing.size()))];
      Builder builder(view, rng);
      best_root = builder.Find(targets[best], 0xFFFF, kMaxGates);
      if (best_root < 0) return {};
      best_gates = builder.added();
    }
    // Builder numbering: literals first, then its own gates.
    std::vector<int> made;
    auto node_of = [&](int i) {
      if (i >= static_cast<int>(view.size())) return made[i - view.size()];
      const Literal& l = literals[i];
      return l.inverted ? NotOf(c, nodes, l.node) : l.node;
    };
    for (const Gate& g : best_gates) {
      Gate copy = g;
      copy.a = node_of(g.a);
      copy.b = g.op == kNot ? 0 : node_of(g.b);
      Append(c, nodes, {copy});
      made.push_back(static_cast<int>(nodes.size()) - 1);
    }
    c.outputs[best] = node_of(best_root);
    done[best] = true;
  }
  return c;
}

// The circuit as two-input gates over literals; NOTs folded into the edges.
struct Skeleton {
  std::vector<int> id;  // node index of each gate
  std::vector<Op> op;   // kAnd, kOr or kXor
  std::vector<std::array<Literal, 2>> in;
  std::array<Literal, 4> out{};
  int nodes = 0;
};

Skeleton SkeletonOf(const Circuit& c) {
  Skeleton s;
  s.nodes = 4 + static_cast<int>(c.gates.size());
  std::vector<Literal> lit(s.nodes);
  for (int j = 0; j < 4; ++j) lit[j] = {j, false};
  for (int i = 4; i < s.nodes; ++i) {
    const Gate& g = c.gates[i - 4];
    if (g.op == kNot) {
      lit[i] = {lit[g.a].node, !lit[g.a].inverted};
      continue;
    }
    lit[i] = {i, false};
    Literal a = lit[g.a];
    if (g.op == kAndn) a.inverted = !a.inverted;
    s.id.push_back(i);
    s.op.push_back(g.op == kAndn ? kAnd : g.op);
    s.in.push_back({a, lit[g.b]});
  }
  for (int m = 0; m < 4; ++m) s.out[m] = lit[c.outputs[m]];
  return s;
}

// A choice of NOTs: nodes whose complement is materialised, and for every
// gate operand whether it reads that complement instead of the node.
struct Polarity {
  std::vector<char> has_not;
  std::vector<std::array<char, 2>> reads_not;
  std::vector<char> inverted;  // per node: stored value is the complement
};

// Derives the stored polarity of every gate: with operands read as stored
// values that are e0/e1 away from the wanted ones, AND costs one instruction
// and comes out inverted iff both are (it becomes OR), OR comes out inverted
// unless neither is, XOR by the parity.  True if every output is available.
bool Propagate(const Skeleton& s, Polarity& p) {
  p.inverted.assign(s.nodes, 0);
  for (size_t k = 0; k < s.id.size(); ++k) {
    int e[2];
    for (int side = 0; side < 2; ++side) {
      const Literal& l = s.in[k][side];
      e[side] = l.inverted ^ p.inverted[l.node] ^ p.reads_not[k][side];
    }
    p.inverted[s.id[k]] = static_cast<char>(s.op[k] == kAnd  ? e[0] & e[1]
                                            : s.op[k] == kOr ? e[0] | e[1]
                                                             : e[0] ^ e[1]);
  }
  for (const Literal& l : s.out)
    if ((l.inverted ^ p.inverted[l.node]) && !p.has_not[l.node]) return false;
  return true;
}

// Fewest materialised NOTs: without any, every wrong output needs one; look
// for up to two well placed NOTs (and which operands read them) that do
// better.  Returns the first few choices with the fewest NOTs found, and
// the fallback.
std::vector<Polarity> ChoosePolarities(const Skeleton& s) {
  constexpr size_t kMaxChoices = 16;
  Polarity p;
  p.has_not.assign(s.nodes, 0);
  p.reads_not.assign(s.id.size(), {0, 0});
  Propagate(s, p);
  Polarity fallback = p;
  int wrong = 0;
  for (const Literal& l : s.out)
    if ((l.inverted ^ p.inverted[l.node]) && !fallback.has_not[l.node])
      fallback.has_not[l.node] = 1, ++wrong;
  if (wrong == 0) return {p};
  std::vector<Polarity> found;
  std::vector<int> candidates;
  for (int i = 0; i < s.nodes; ++i) candidates.push_back(i);
  constexpr int kMaxReads = 10;  // operands reading the NOTs, enumerated
  auto try_set = [&](const std::vector<int>& set) {
    Polarity q;
    q.has_not.assign(s.nodes, 0);
    for (int v : set) q.has_not[v] = 1;
    std::vector<std::pair<int, int>> reads;
    for (size_t k = 0; k < s.id.size(); ++k)
      for (int side = 0; side < 2; ++side)
        if (q.has_not[s.in[k][side].node]) reads.push_back({static_cast<int>(k), side});
    if (reads.size() > static_cast<size_t>(kMaxReads)) return;
    for (uint32_t mask = 0; mask < (1u << reads.size()) && found.size() < kMaxChoices; ++mask) {
      q.reads_not.assign(s.id.size(), {0, 0});
      for (size_t r = 0; r < reads.size(); ++r)
        q.reads_not[reads[r].first][reads[r].second] = (mask >> r) & 1;
      if (Propagate(s, q)) found.push_back(q);
    }
  };
  // The fallback's NOTs feed no gate, so the compiler cannot fold them away;
  // it stays a candidate for when every cheaper choice trips a fold hazard.
  for (size_t i = 0; i < candidates.size() && wrong > 1; ++i) try_set({candidates[i]});
  for (size_t i = 0; i < candidates.size() && wrong > 2 && found.empty(); ++i)
    for (size_t j = i + 1; j < candidates.size(); ++j) try_set({candidates[i], candidates[j]});
  found.push_back(fallback);
  return found;
}

// ~a & b where AND-NOT can read a NOT's operand instead of the NOT.
void FoldNots(Circuit& c) {
  auto not_source = [&](int i) {
    return i >= 4 && c.gates[i - 4].op == kNot ? c.gates[i - 4].a : -1;
  };
  for (Gate& g : c.gates) {
    if (g.op == kAndn && not_source(g.a) >= 0) {
      g = {kAnd, not_source(g.a), g.b};
    } else if (g.op == kAnd) {
      if (not_source(g.a) >= 0)
        g = {kAndn, not_source(g.a), g.b};
      else if (not_source(g.b) >= 0)
        g = {kAndn, not_source(g.b), g.a};
    }
  }
}

// Writes the skeleton with AND, OR, XOR, AND-NOT and the NOTs of `p`.
Circuit Realize(const Skeleton& s, const Polarity& p) {
  Circuit out;
  std::vector<int> stored(s.nodes, -1), complement(s.nodes, -1);
  auto add = [&](Gate g) {
    out.gates.push_back(g);
    return 3 + static_cast<int>(out.gates.size());
  };
  for (int j = 0; j < 4; ++j) {
    stored[j] = j;
    if (p.has_not[j]) complement[j] = add({kNot, j, 0});
  }
  for (size_t k = 0; k < s.id.size(); ++k) {
    int reg[2], e[2];
    for (int side = 0; side < 2; ++side) {
      const Literal& l = s.in[k][side];
      const bool via_not = p.reads_not[k][side];
      reg[side] = via_not ? complement[l.node] : stored[l.node];
      e[side] = l.inverted ^ p.inverted[l.node] ^ via_not;
    }
    Gate g{kXor, reg[0], reg[1]};
    if (s.op[k] != kXor) {
      // OR is the complement of an AND of the complemented operands.
      if (s.op[k] == kOr) e[0] ^= 1, e[1] ^= 1;
      if (e[0] && e[1])
        g = {kOr, reg[0], reg[1]};
      else if (e[0])
        g = {kAndn, reg[0], reg[1]};
      else if (e[1])
        g = {kAndn, reg[1], reg[0]};
      else
        g = {kAnd, reg[0], reg[1]};
    }
    const int v = s.id[k];
    stored[v] = add(g);
    if (p.has_not[v]) complement[v] = add({kNot, stored[v], 0});
  }
  for (int m = 0; m < 4; ++m) {
    const Literal& l = s.out[m];
    out.outputs[m] = (l.inverted ^ p.inverted[l.node]) ? complement[l.node] : stored[l.node];
  }
  FoldNots(out);
  return Prune(out);
}

std::tuple<int, int, int> VectorCriteria(const Circuit& c);

// Rewrites the circuit over AND, OR, XOR, AND-NOT and as few NOTs as it can.
Circuit Polarize(const Circuit& c) {
  const Skeleton s = SkeletonOf(c);
  Circuit best;
  for (const Polarity& p : ChoosePolarities(s)) {
    Circuit candidate = Realize(s, p);
    if (Better(candidate, best, VectorCriteria)) best = candidate;
  }
  return best;
}

// Places where GCC's bitwise folding undoes an intended AND-NOT or adds a
// NOT (checked on its SSE2 and AVX2 output): it rewrites ~(~a & b) as a | ~b
// when the inner AND-NOT has no other use, pulls a materialised NOT out of
// an operand it complements (~(~a ^ b) -> a ^ b, then both get computed),
// moves a NOT read by an XOR behind it (~a ^ b -> ~(a ^ b)), where it tends
// to meet a second one, and merges two NOTs read by one gate (De Morgan).  Each counts as one more
// instruction, so the search steers around them.
int FoldHazards(const Circuit& c) {
  const int n = 4 + static_cast<int>(c.gates.size());
  std::vector<int> fanout(n, 0);
  for (const Gate& g : c.gates) {
    ++fanout[g.a];
    if (g.op != kNot) ++fanout[g.b];
  }
  for (int o : c.outputs) ++fanout[o];
  auto op_of = [&](int i) { return i < 4 ? kNot : c.gates[i - 4].op; };
  auto is_not = [&](int i) { return i >= 4 && op_of(i) == kNot; };
  auto reads_not = [&](int i) {
    const Gate& g = c.gates[i - 4];
    return g.op != kNot && (is_not(g.a) || is_not(g.b));
  };
  int hazards = 0;
  // It fuses ~a into an AND only where ~a has no other use: two AND-NOTs of
  // one `a` share a materialised NOT, unless the circuit already has one.
  std::vector<int> complemented(n, 0);
  std::vector<bool> has_not(n, false);
  for (const Gate& g : c.gates) {
    if (g.op == kAndn) ++complemented[g.a];
    if (g.op == kNot) has_not[g.a] = true;
  }
  for (int i = 0; i < n; ++i) hazards += complemented[i] > 1 && !has_not[i];
  for (const Gate& g : c.gates) {
    if (g.op == kNot) continue;
    if (is_not(g.a) && is_not(g.b)) ++hazards;
    if (g.op == kXor && (is_not(g.a) || is_not(g.b))) ++hazards;
    if (g.op != kAndn) continue;
    if (is_not(g.b)) ++hazards;
    if (g.a >= 4 && !is_not(g.a) && ((op_of(g.a) == kAndn && fanout[g.a] == 1) || reads_not(g.a)))
      ++hazards;
  }
  return hazards;
}

// Fewest instructions, then fewest hazards, then the smallest depth.
std::tuple<int, int, int> VectorCriteria(const Circuit& c) {
  return std::make_tuple(VectorCost(c), FoldHazards(c), Depth(c));
}

int Restarts(int effort) { return effort > 0 ? effort : kVectorRestartsPerWorker; }

}  // namespace

int AndNots(const Circuit& c) {
  int n = 0;
  for (const Gate& g : c.gates) n += g.op == kAndn;
  return n;
}

int VectorCost(const Circuit& c) { return static_cast<int>(c.gates.size()) + FoldHazards(c); }

Circuit VectorSearch(const Table& table, int index, int effort) {
  return BestOfRestarts(
      table, kVectorSeed + 1000 * static_cast<uint64_t>(index), kVectorWorkers, Restarts(effort),
      [](const std::array<Truth, 4>& targets, Rng& rng) {
        Circuit c = VectorConstruct(targets, rng);
        return c.gates.empty() ? c : Rebalance(Polarize(Prune(c)));
      },
      VectorCriteria);
}

std::string VectorRecipe(int effort) {
  return "seed " + std::to_string(kVectorSeed) + ", " + std::to_string(kVectorWorkers) +
         " workers x " + std::to_string(Restarts(effort)) + " restarts per circuit";
}

}  // namespace sbox_search
