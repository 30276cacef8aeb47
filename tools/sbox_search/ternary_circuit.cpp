#include "tools/sbox_search/ternary_circuit.h"

#include <algorithm>

namespace sbox_search {

// The gate function over a, b, c that equals v wherever m is set, or -1 if
// a, b, c do not determine v there.  Undetermined table bits are 0.
int TernaryFit(Truth v, Truth m, Truth a, Truth b, Truth c) {
  int fn = 0;
  for (int p = 0; p < 8; ++p) {
    const Truth sel =
        static_cast<Truth>(((p & 4) ? a : ~a) & ((p & 2) ? b : ~b) & ((p & 1) ? c : ~c) & m);
    const bool one = (v & sel) != 0, zero = (~v & sel) != 0;
    if (one && zero) return -1;
    if (one) fn |= 1 << p;
  }
  return fn;
}

Truth TernaryApply(uint8_t fn, Truth a, Truth b, Truth c) {
  Truth r = 0;
  for (int p = 0; p < 8; ++p)
    if ((fn >> p) & 1)
      r |= static_cast<Truth>(((p & 4) ? a : ~a) & ((p & 2) ? b : ~b) & ((p & 1) ? c : ~c));
  return r;
}

std::vector<Truth> TernarySimulate(const std::vector<TernaryGate>& gates) {
  std::vector<Truth> v;
  for (int j = 0; j < 4; ++j) v.push_back(InputTruth(j));
  for (const TernaryGate& g : gates) v.push_back(TernaryApply(g.fn, v[g.a], v[g.b], v[g.c]));
  return v;
}

void AppendTernary(TernaryCircuit& c, std::vector<Truth>& nodes, const TernaryGate& g) {
  c.gates.push_back(g);
  nodes.push_back(TernaryApply(g.fn, nodes[g.a], nodes[g.b], nodes[g.c]));
}

// Drops gates no output uses.
TernaryCircuit TernaryPrune(const TernaryCircuit& c) {
  const int n = 4 + static_cast<int>(c.gates.size());
  std::vector<bool> used(n, false);
  for (int o : c.outputs) used[o] = true;
  for (int i = n - 1; i >= 4; --i) {
    if (!used[i]) continue;
    const TernaryGate& g = c.gates[i - 4];
    used[g.a] = used[g.b] = used[g.c] = true;
  }
  std::vector<int> remap(n, -1);
  for (int j = 0; j < 4; ++j) remap[j] = j;
  TernaryCircuit out;
  for (int i = 4; i < n; ++i) {
    if (!used[i]) continue;
    TernaryGate g = c.gates[i - 4];
    g.a = remap[g.a], g.b = remap[g.b], g.c = remap[g.c];
    remap[i] = 4 + static_cast<int>(out.gates.size());
    out.gates.push_back(g);
  }
  for (int m = 0; m < 4; ++m) out.outputs[m] = remap[c.outputs[m]];
  return out;
}

int TernaryDepth(const TernaryCircuit& c) {
  std::vector<int> level(4, 0);
  for (const TernaryGate& g : c.gates)
    level.push_back(1 + std::max({level[g.a], level[g.b], level[g.c]}));
  int d = 0;
  for (int o : c.outputs) d = std::max(d, level[o]);
  return d;
}

// Values live at once when the gates run in their listed order: the inputs
// until their last reader (they are the caller's registers, which the outputs
// then replace), each gate from its definition to its last reader, outputs to
// the end.
int LiveValues(const TernaryCircuit& c) {
  const int n = 4 + static_cast<int>(c.gates.size());
  std::vector<int> last(n, -1);
  for (int i = 4; i < n; ++i)
    for (int p : {c.gates[i - 4].a, c.gates[i - 4].b, c.gates[i - 4].c}) last[p] = i;
  for (int o : c.outputs) last[o] = n;
  int peak = 0;
  for (int now = 4; now < n; ++now) {
    // While gate `now` computes, its operands and everything still needed
    // later are live, plus its result.
    int live = 1;
    for (int v = 0; v < now; ++v)
      if (last[v] >= now) ++live;
    // The result may take an operand's register if that operand dies here.
    for (int p : {c.gates[now - 4].a, c.gates[now - 4].b, c.gates[now - 4].c})
      if (last[p] == now) {
        --live;
        break;
      }
    peak = std::max(peak, live);
  }
  return peak;
}

// Reorders the gates (dependencies kept) to lower LiveValues: a greedy list
// order that prefers the ready gate freeing the most values, then the one
// with the deepest consumers.  Keeps the given order if that is no better.
TernaryCircuit FewestLiveOrder(const TernaryCircuit& c) {
  const int n = 4 + static_cast<int>(c.gates.size());
  std::vector<int> readers(n, 0);
  for (const TernaryGate& g : c.gates)
    for (int p : {g.a, g.b, g.c}) ++readers[p];
  std::vector<bool> placed(n, false);
  for (int j = 0; j < 4; ++j) placed[j] = true;
  std::vector<int> remaining = readers, order;
  while (static_cast<int>(order.size()) < n - 4) {
    int best = -1, best_freed = -1;
    for (int i = 4; i < n; ++i) {
      if (placed[i]) continue;
      const TernaryGate& g = c.gates[i - 4];
      if (!placed[g.a] || !placed[g.b] || !placed[g.c]) continue;
      int freed = 0;
      std::array<int, 3> ops{{g.a, g.b, g.c}};
      for (int k = 0; k < 3; ++k) {
        int uses = 0;
        for (int p : ops) uses += p == ops[k];
        if (uses > 0 && remaining[ops[k]] == uses && ops[k] != -1) ++freed;
      }
      if (freed > best_freed) best = i, best_freed = freed;
    }
    placed[best] = true;
    order.push_back(best);
    const TernaryGate& g = c.gates[best - 4];
    for (int p : {g.a, g.b, g.c}) --remaining[p];
  }
  std::vector<int> remap(n);
  for (int j = 0; j < 4; ++j) remap[j] = j;
  TernaryCircuit out;
  for (int i : order) {
    TernaryGate g = c.gates[i - 4];
    g.a = remap[g.a], g.b = remap[g.b], g.c = remap[g.c];
    remap[i] = 4 + static_cast<int>(out.gates.size());
    out.gates.push_back(g);
  }
  for (int m = 0; m < 4; ++m) out.outputs[m] = remap[c.outputs[m]];
  return LiveValues(out) < LiveValues(c) ? out : c;
}

TernaryCircuit DyingOperandFirst(const TernaryCircuit& c) {
  const int n = 4 + static_cast<int>(c.gates.size());
  std::vector<int> last(n, -1);
  for (int i = 4; i < n; ++i)
    for (int p : {c.gates[i - 4].a, c.gates[i - 4].b, c.gates[i - 4].c}) last[p] = i;
  for (int o : c.outputs) last[o] = n;
  TernaryCircuit out = c;
  for (int i = 4; i < n; ++i) {
    TernaryGate& g = out.gates[i - 4];
    const std::array<int, 3> ops{{g.a, g.b, g.c}};
    auto dies = [&](int k) {
      return last[ops[k]] == i && ops[k] != ops[(k + 1) % 3] && ops[k] != ops[(k + 2) % 3];
    };
    if (dies(0)) continue;
    const int first = dies(1) ? 1 : dies(2) ? 2 : 0;
    if (first == 0) continue;
    // New operand j is old operand perm[j]; the others keep their order.
    const std::array<int, 3> perm{{first, 0, first == 1 ? 2 : 1}};
    uint8_t fn = 0;
    for (int x = 0; x < 8; ++x) {
      std::array<int, 3> old{};
      for (int j = 0; j < 3; ++j) old[perm[j]] = (x >> (2 - j)) & 1;
      if ((c.gates[i - 4].fn >> (4 * old[0] + 2 * old[1] + old[2])) & 1) fn |= 1 << x;
    }
    g = {fn, ops[perm[0]], ops[perm[1]], ops[perm[2]]};
  }
  return out;
}

bool Verify(const TernaryCircuit& c, const Table& table) {
  if (c.gates.empty()) return false;
  const std::vector<Truth> v = TernarySimulate(c.gates);
  const std::array<Truth, 4> want = OutputTruths(table);
  for (int m = 0; m < 4; ++m)
    if (c.outputs[m] < 0 || v[c.outputs[m]] != want[m]) return false;
  // Row by row as well, reading the gate tables the way the instruction does.
  for (int x = 0; x < 16; ++x) {
    std::vector<int> bit;
    for (int j = 0; j < 4; ++j) bit.push_back((x >> j) & 1);
    for (const TernaryGate& g : c.gates)
      bit.push_back((g.fn >> (4 * bit[g.a] + 2 * bit[g.b] + bit[g.c])) & 1);
    int y = 0;
    for (int m = 0; m < 4; ++m) y |= bit[c.outputs[m]] << m;
    if (y != table[x]) return false;
  }
  return true;
}

}  // namespace sbox_search
