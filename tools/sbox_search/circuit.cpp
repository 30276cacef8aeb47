/*
 * Evaluates, cleans up and checks gate circuits held as a flat list, where an operand is a node
 * number. The forward passes compute each gate from results already stored, so operands must come
 * before their users. Rebalance breaks that order when it rewires gates and relies on Reorder to
 * restore it; Prune picks the gates to keep and leaves the numbering to Renumbered. Verify checks
 * a circuit against its table in two separate ways.
 */
#include "tools/sbox_search/circuit.h"

#include <algorithm>
#include <utility>

namespace sbox_search {

// Bitwise operators evaluate the gate on all 16 inputs at once. Operand order matters for kAndn
// alone, which complements a. The casts drop the high bits that ~ sets after promotion to int.
Truth Apply(Op op, Truth a, Truth b) {
  switch (op) {
    case kAnd:
      return a & b;
    case kOr:
      return a | b;
    case kXor:
      return a ^ b;
    case kNot:
      return static_cast<Truth>(~a);
    case kAndn:
      return static_cast<Truth>(~a & b);
  }
  return 0;
}

// Bit x of the result is bit j of x: j = 0 gives 0xAAAA and j = 2 gives 0xF0F0.
Truth InputTruth(int j) {
  Truth t = 0;
  for (int x = 0; x < 16; ++x)
    if ((x >> j) & 1) t |= static_cast<Truth>(1u << x);
  return t;
}

std::vector<Truth> Simulate(const std::vector<Gate>& gates) {
  std::vector<Truth> v;
  for (int j = 0; j < 4; ++j) v.push_back(InputTruth(j));
  for (const Gate& g : gates) v.push_back(Apply(g.op, v[g.a], g.op == kNot ? 0 : v[g.b]));
  return v;
}

// Transposes the table: bit x of out[m] is bit m of table[x]. With table[0] = 3, bit 0 is set in
// out[0] and out[1] only.
std::array<Truth, 4> OutputTruths(const std::array<int, 16>& table) {
  std::array<Truth, 4> out{};
  for (int m = 0; m < 4; ++m)
    for (int x = 0; x < 16; ++x)
      if ((table[x] >> m) & 1) out[m] |= static_cast<Truth>(1u << x);
  return out;
}

Table ComplementedTable(const Table& table, int input_complement, int output_complement) {
  Table t{};
  for (int x = 0; x < 16; ++x) t[x] = table[x ^ input_complement] ^ output_complement;
  return t;
}

// Needs a permutation of 0..15; a repeated value would overwrite one entry and leave another at 0.
Table Inverse(const Table& table) {
  Table inv{};
  for (int x = 0; x < 16; ++x) inv[table[x]] = x;
  return inv;
}

// `nodes` must already hold the truth of each node of `c`, in node order. It grows with every
// gate, so a later gate in `gates` can use an earlier one.
void Append(Circuit& c, std::vector<Truth>& nodes, const std::vector<Gate>& gates) {
  for (const Gate& g : gates) {
    c.gates.push_back(g);
    nodes.push_back(Apply(g.op, nodes[g.a], g.op == kNot ? 0 : nodes[g.b]));
  }
}

// The lowest matching number wins, so an input is preferred to a gate with the same truth.
int Lookup(const std::vector<Truth>& nodes, Truth t) {
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i] == t) return static_cast<int>(i);
  return -1;
}

// Drops gates no output depends on and renumbers the rest.
Circuit Prune(const Circuit& c) {
  int n = 4 + static_cast<int>(c.gates.size());
  std::vector<bool> live(n, false);
  for (int o : c.outputs) live[o] = true;
  // Going backwards, all users of a gate have been seen before the gate itself, so one pass
  // settles what is live.
  for (int i = n - 1; i >= 4; --i) {
    if (!live[i]) continue;
    const Gate& g = c.gates[i - 4];
    live[g.a] = true;
    if (g.op != kNot) live[g.b] = true;
  }
  std::vector<int> order;
  for (int i = 4; i < n; ++i)
    if (live[i]) order.push_back(i);
  return Renumbered(c, order);
}

Circuit Renumbered(const Circuit& c, const std::vector<int>& order) {
  std::vector<int> remap(4 + c.gates.size());
  for (int i = 0; i < 4; ++i) remap[i] = i;
  Circuit out;
  out.input_complement = c.input_complement;
  out.output_complement = c.output_complement;
  // With order {5, 7}, node 5 becomes 4 and node 7 becomes 5. An operand left out of `order` would
  // keep the remap value 0 and read as input 0.
  for (int i : order) {
    Gate g = c.gates[i - 4];
    g.a = remap[g.a];
    g.b = g.op == kNot ? 0 : remap[g.b];
    remap[i] = 4 + static_cast<int>(out.gates.size());
    out.gates.push_back(g);
  }
  for (int m = 0; m < 4; ++m) out.outputs[m] = remap[c.outputs[m]];
  return out;
}

// Levels of every node; inputs are level 0.
std::vector<int> Levels(const std::vector<Gate>& gates) {
  std::vector<int> level(4, 0);
  for (const Gate& g : gates)
    level.push_back(1 + std::max(level[g.a], g.op == kNot ? 0 : level[g.b]));
  return level;
}

// Puts gates back in dependency order after rotations moved operands around.
Circuit Reorder(const std::vector<Gate>& gates, const std::array<int, 4>& outputs) {
  const int n = 4 + static_cast<int>(gates.size());
  std::vector<int> remap(n, -1);
  for (int i = 0; i < 4; ++i) remap[i] = i;
  Circuit out;
  std::vector<std::pair<int, bool>> stack;
  for (int o : outputs) {
    stack.push_back({o, false});
    // Depth-first walk with its own stack. A gate is pushed back marked expanded beneath its
    // operands, so it is popped again once they have new numbers. Gates no output reaches are
    // never visited and drop out.
    while (!stack.empty()) {
      auto [i, expanded] = stack.back();
      stack.pop_back();
      // A shared node can be stacked several times; it is emitted only the first time.
      if (remap[i] >= 0) continue;
      const Gate& g = gates[i - 4];
      if (!expanded) {
        stack.push_back({i, true});
        if (g.op != kNot) stack.push_back({g.b, false});
        stack.push_back({g.a, false});
        continue;
      }
      Gate copy = g;
      copy.a = remap[g.a];
      copy.b = g.op == kNot ? 0 : remap[g.b];
      remap[i] = 4 + static_cast<int>(out.gates.size());
      out.gates.push_back(copy);
    }
  }
  for (int m = 0; m < 4; ++m) out.outputs[m] = remap[outputs[m]];
  return out;
}

// Re-associates chains of one operator, g = (p op q) op v -> p op (q op v),
// where the inner gate feeds nothing else.  Same gate count, shorter paths:
// the greedy construction tends to produce long chains.
Circuit Rebalance(const Circuit& c) {
  std::vector<Gate> gates = c.gates;
  std::array<int, 4> outputs = c.outputs;
  // Each pass makes at most one rotation, because a rotation makes the fanout and level tables
  // stale. The cap bounds the work.
  for (int pass = 0; pass < 64; ++pass) {
    Circuit ordered = Reorder(gates, outputs);
    gates = ordered.gates;
    outputs = ordered.outputs;
    const int n = 4 + static_cast<int>(gates.size());
    std::vector<int> fanout(n, 0);
    for (const Gate& g : gates) {
      ++fanout[g.a];
      if (g.op != kNot) ++fanout[g.b];
    }
    // Being an output counts as a use, so a gate whose value is needed outside is not rewired
    // below.
    for (int o : outputs) ++fanout[o];
    std::vector<int> level = Levels(gates);
    bool changed = false;
    for (int i = 4; i < n && !changed; ++i) {
      Gate& g = gates[i - 4];
      if (g.op == kNot || g.op == kAndn) continue;  // ~(p & q) & v does not re-associate
      for (int side = 0; side < 2 && !changed; ++side) {
        int u = side == 0 ? g.a : g.b, v = side == 0 ? g.b : g.a;
        if (u < 4 || fanout[u] != 1 || gates[u - 4].op != g.op) continue;
        Gate& inner = gates[u - 4];
        // Keep the deeper operand of the inner gate at the top.
        int p = level[inner.a] >= level[inner.b] ? inner.a : inner.b;
        int q = p == inner.a ? inner.b : inner.a;
        int new_inner = 1 + std::max(level[q], level[v]);
        // Rotates only when g gets strictly shallower. With p at level 3 and q and v at 0, g stood
        // at 5; the new inner gate is at 1 and g at 4.
        if (1 + std::max(level[p], new_inner) >= level[i]) continue;
        inner.a = q;
        inner.b = v;
        g.a = p;
        g.b = u;
        changed = true;
      }
    }
    if (!changed) break;
  }
  // Needed when the last allowed pass still rotated: the inner gate may then read a node numbered
  // above it.
  return Reorder(gates, outputs);
}

// Takes the deepest output, so a gate no output depends on does not count.
int Depth(const Circuit& c) {
  std::vector<int> level(4, 0);
  for (const Gate& g : c.gates)
    level.push_back(1 + std::max(level[g.a], g.op == kNot ? 0 : level[g.b]));
  int d = 0;
  for (int o : c.outputs) d = std::max(d, level[o]);
  return d;
}

bool Verify(const Circuit& c, const std::array<int, 16>& table) {
  if (c.gates.empty()) return false;
  std::vector<Truth> v = Simulate(c.gates);
  // Simulate feeds the plain inputs, so the complements go into the expected table instead.
  std::array<Truth, 4> want =
      OutputTruths(ComplementedTable(table, c.input_complement, c.output_complement));
  for (int m = 0; m < 4; ++m)
    if (c.outputs[m] < 0 || v[c.outputs[m]] != want[m]) return false;
  // Also evaluate row by row, independent of the truth-table packing, and
  // of the complemented table: the circuit reads x with its input words
  // complemented, and its outputs complemented must give S(x).
  for (int x = 0; x < 16; ++x) {
    // With input_complement 1, row x = 6 runs the gates on 7, and the result after undoing
    // output_complement must be table[6].
    std::vector<int> bit;
    for (int j = 0; j < 4; ++j) bit.push_back(((x ^ c.input_complement) >> j) & 1);
    for (const Gate& g : c.gates) {
      int a = bit[g.a], b = g.op == kNot ? 0 : bit[g.b];
      bit.push_back(g.op == kAnd    ? (a & b)
                    : g.op == kOr   ? (a | b)
                    : g.op == kXor  ? (a ^ b)
                    : g.op == kAndn ? ((1 - a) & b)
                                    : 1 - a);
    }
    int y = 0;
    for (int m = 0; m < 4; ++m) y |= bit[c.outputs[m]] << m;
    if ((y ^ c.output_complement) != table[x]) return false;
  }
  return true;
}

}  // namespace sbox_search
