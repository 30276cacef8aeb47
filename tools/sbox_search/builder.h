// Builds one partly defined function on top of existing nodes with as few
// two-input gates as it can find: the look-ahead of the fewest-gates and the
// vector modes.
#ifndef SBOX_SEARCH_BUILDER_H
#define SBOX_SEARCH_BUILDER_H

#include <vector>

#include "tools/sbox_search/circuit.h"

namespace sbox_search {

constexpr int kProbeGates = 3;  // exact look-ahead when choosing the next output
constexpr int kMaxGates = 7;    // per output, when nothing is within the probe

// Builds one partly defined function (value v on the bits of mask m) on
// top of the existing nodes.  Gates it creates go to `added`; node numbers of
// new gates continue after the existing ones.
class Builder {
 public:
  Builder(const std::vector<Truth>& nodes, Rng& rng) : nodes_(nodes), rng_(rng) {}

  // Returns the node realising (v, m) with at most `budget` new gates, or -1.
  int Find(Truth v, Truth m, int budget) {
    for (int d = 0; d <= budget; ++d) {
      added_.clear();
      int node = Exactly(v, m, d);
      if (node >= 0) return node;
    }
    return -1;
  }
  const std::vector<Gate>& added() const { return added_; }

 private:
  int Existing(Truth v, Truth m) {
    int n = static_cast<int>(nodes_.size()), start = rng_.Below(n);
    for (int k = 0; k < n; ++k) {
      int i = (start + k) % n;
      if (((nodes_[i] ^ v) & m) == 0) return i;
    }
    return -1;
  }

  int Emit(Op op, int a, int b) {
    added_.push_back({op, a, b});
    return static_cast<int>(nodes_.size() + added_.size()) - 1;
  }

  // One gate over existing nodes.
  int OneGate(Truth v, Truth m) {
    int n = static_cast<int>(nodes_.size());
    int start = rng_.Below(n), op0 = rng_.Below(4);
    for (int ka = 0; ka < n; ++ka) {
      int a = (start + ka) % n;
      for (int ko = 0; ko < 4; ++ko) {
        Op op = static_cast<Op>((op0 + ko) % 4);
        if (op == kNot) {
          if (((static_cast<Truth>(~nodes_[a]) ^ v) & m) == 0) return Emit(kNot, a, 0);
          continue;
        }
        for (int b = a + 1; b < n; ++b)
          if (((Apply(op, nodes_[a], nodes_[b]) ^ v) & m) == 0) return Emit(op, a, b);
      }
    }
    return -1;
  }

  // Partial target g such that op(a, g) realises (v, m); false if none.
  static bool Residual(Op op, Truth a, Truth v, Truth m, Truth* gv, Truth* gm) {
    switch (op) {
      case kAnd:
        if (m & v & ~a) return false;
        *gv = v;
        *gm = m & a;
        return true;
      case kOr:
        if (m & ~v & a) return false;
        *gv = v;
        *gm = static_cast<Truth>(m & ~a);
        return true;
      case kXor:
        *gv = v ^ a;
        *gm = m;
        return true;
      case kNot:
      case kAndn:
        break;
    }
    return false;
  }

  int Exactly(Truth v, Truth m, int d) {
    if (d == 0) return Existing(v, m);
    if (d == 1) return OneGate(v, m);
    const size_t mark = added_.size();
    int op0 = rng_.Below(4);
    for (int ko = 0; ko < 4; ++ko) {
      Op op = static_cast<Op>((op0 + ko) % 4);
      if (op == kNot) {
        int g = Exactly(static_cast<Truth>(~v), m, d - 1);
        if (g >= 0) return Emit(kNot, g, 0);
        added_.resize(mark);
        continue;
      }
      // op(existing, new chain of d-1 gates)
      int n = static_cast<int>(nodes_.size()), start = rng_.Below(n);
      for (int ka = 0; ka < n; ++ka) {
        int a = (start + ka) % n;
        Truth gv, gm;
        if (!Residual(op, nodes_[a], v, m, &gv, &gm)) continue;
        int g = Exactly(gv, gm, d - 1);
        if (g >= 0) return Emit(op, a, g);
        added_.resize(mark);
      }
    }
    if (d >= 3 && d <= 4) {
      int g = TwoBranches(v, m, d);
      if (g >= 0) return g;
      added_.resize(mark);
    }
    return -1;
  }

  // op(one gate over existing nodes, new subcircuit of d-2 gates).
  int TwoBranches(Truth v, Truth m, int d) {
    const size_t mark = added_.size();
    int n = static_cast<int>(nodes_.size());
    int start = rng_.Below(n), op0 = rng_.Below(3), ip0 = rng_.Below(4);
    for (int ka = 0; ka < n; ++ka) {
      int a = (start + ka) % n;
      for (int b = a; b < n; ++b) {
        for (int ki = 0; ki < 4; ++ki) {
          Op inner = static_cast<Op>((ip0 + ki) % 4);
          if ((inner == kNot) != (a == b)) continue;
          Truth left = Apply(inner, nodes_[a], nodes_[b]);
          for (int ko = 0; ko < 3; ++ko) {
            Op op = static_cast<Op>((op0 + ko) % 3);
            Truth gv, gm;
            if (!Residual(op, left, v, m, &gv, &gm)) continue;
            int g = Exactly(gv, gm, d - 2);
            if (g >= 0) {
              // The right branch was emitted first; the left gate follows it.
              int l = Emit(inner, a, b);
              return Emit(op, l, g);
            }
            added_.resize(mark);
          }
        }
      }
    }
    return -1;
  }

  const std::vector<Truth>& nodes_;
  Rng& rng_;
  std::vector<Gate> added_;
};

}  // namespace sbox_search

#endif  // SBOX_SEARCH_BUILDER_H
