#include "tools/sbox_search/emit.h"

#include <algorithm>
#include <cstdio>

#include "tools/sbox_search/modes.h"

namespace sbox_search {
namespace {

std::string NodeName(int i) {
  return i < 4 ? "x" + std::to_string(i) : "t" + std::to_string(i - 4);
}

// An AND-NOT is written as one expression, so the compiler sees `~a & b`
// and emits pandn; a NOT only gets a temporary where it is materialised.
std::string EmitFunction(const std::string& name, const Circuit& c, bool with_schedule,
                         bool vector) {
  static const char* kOps[] = {"&", "|", "^"};
  std::string complements;
  if (c.input_complement || c.output_complement)
    complements = "\n// computes S(x ^ " + std::to_string(c.input_complement) + ") ^ " +
                  std::to_string(c.output_complement) + " (complemented words, bit j word j)";
  std::string s = "// " + name + ": " + Summary(c, with_schedule, vector) + complements +
                  "\ntemplate <typename W>\nORV_FORCE_INLINE void " + name +
                  "(W& x0, W& x1, W& x2, W& x3) {\n";
  for (size_t i = 0; i < c.gates.size(); ++i) {
    const Gate& g = c.gates[i];
    std::string expr = g.op == kNot    ? "~" + NodeName(g.a)
                       : g.op == kAndn ? "~" + NodeName(g.a) + " & " + NodeName(g.b)
                                       : NodeName(g.a) + " " + kOps[g.op] + " " + NodeName(g.b);
    s += "  const W " + NodeName(4 + static_cast<int>(i)) + " = " + expr + ";\n";
  }
  for (int m = 0; m < 4; ++m)
    s += "  x" + std::to_string(m) + " = " + NodeName(c.outputs[m]) + ";\n";
  return s + "}\n";
}

std::string TernaryFunction(const std::string& name, const TernaryCircuit& c) {
  char line[160];
  std::snprintf(line, sizeof line, "// %s: %zu gates, depth %d, %d values live at most\n",
                name.c_str(), c.gates.size(), TernaryDepth(c), LiveValues(c));
  std::string out = line;
  out +=
      "template <typename W>\nORV_FORCE_INLINE void " + name + "(W& x0, W& x1, W& x2, W& x3) {\n";
  for (size_t i = 0; i < c.gates.size(); ++i) {
    const TernaryGate& g = c.gates[i];
    std::snprintf(line, sizeof line, "  const W t%zu = TernaryLogic<0x%02x>(%s, %s, %s);\n", i,
                  g.fn, NodeName(g.a).c_str(), NodeName(g.b).c_str(), NodeName(g.c).c_str());
    out += line;
  }
  for (int m = 0; m < 4; ++m)
    out += "  x" + std::to_string(m) + " = " + NodeName(c.outputs[m]) + ";\n";
  return out + "}\n";
}

// The AND-NOT set's complements, one array each, indexed by S-box number.
std::string ComplementArrays(const std::vector<Named>& names,
                             const std::vector<Circuit>& circuits) {
  std::string in, out;
  for (size_t i = 0; i < circuits.size(); ++i) {
    if (names[i].inverse) continue;
    in += (in.empty() ? "" : ", ") + std::to_string(circuits[i].input_complement);
    out += (out.empty() ? "" : ", ") + std::to_string(circuits[i].output_complement);
  }
  return "\n  // Sbox<K> computes S_K(x ^ kInputComplements[K]) ^ kOutputComplements[K]:\n"
         "  // bit j of a mask stands for word j complemented.\n"
         "  static constexpr int kInputComplements[8] = {" +
         in +
         "};\n"
         "  static constexpr int kOutputComplements[8] = {" +
         out + "};\n";
}

// The set's circuits behind one name per direction, S-box number as a
// template argument, so that a round names a set and nothing else.
std::string SetType(const HeaderPlan& plan, const std::vector<Named>& names,
                    const std::string& members = "") {
  std::string out = "// The set as one type: " + plan.set +
                    "Circuits::Sbox<K> and ::InverseSbox<K>, where\n// the set has them "
                    "(cipher/bitslice.h runs the rounds on a set).\nstruct " +
                    plan.set + "Circuits {\n";
  bool first = true;
  for (bool inverse : {false, true}) {
    std::string member, numbers;
    int count = 0;
    for (const Named& n : names)
      if (n.inverse == inverse) {
        member += "    if constexpr (K == " + std::to_string(n.number) + ") " + n.name +
                  "(x0, x1, x2, x3);\n";
        numbers += (numbers.empty() ? "K == " : " || K == ") + std::to_string(n.number);
        ++count;
      }
    if (member.empty()) continue;
    if (!first) out += "\n";
    first = false;
    // A set of some S-boxes only must refuse the others, which would
    // otherwise compile to nothing.
    const std::string check =
        count == 8 ? "static_assert(K >= 0 && K < 8, \"S-box number\");"
                   : "static_assert(" + numbers + ", \"an S-box number this set has\");";
    out += std::string("  template <int K, typename W>\n  static ORV_FORCE_INLINE void ") +
           (inverse ? "InverseSbox" : "Sbox") + "(W& x0, W& x1, W& x2, W& x3) {\n    " + check +
           "\n" + member + "  }\n";
  }
  return out + members + "};\n";
}

std::string Namespaces(const std::string& include) {
  return "#include \"" + include +
         "\"\n"
         "namespace orv {\n"
         "inline namespace ORV_ISA {\n\n";
}

std::string Closing(const HeaderPlan& plan, const std::vector<Named>& names,
                    const std::string& members = "") {
  return SetType(plan, names, members) +
         "\n}  // namespace ORV_ISA\n}  // namespace orv\n#endif  // " + plan.guard + "\n";
}

std::string HeaderBody(const HeaderPlan& plan, const std::vector<Named>& names,
                       const std::vector<Circuit>& circuits) {
  std::string out = "#ifndef " + plan.guard + "\n#define " + plan.guard + "\n" +
                    Namespaces("cipher/isa_namespace.h");
  for (size_t i = 0; i < circuits.size(); ++i)
    out += EmitFunction(names[i].name, circuits[i],
                        plan.kind == Kind::kLowDepth || plan.kind == Kind::kAndNot,
                        plan.kind == Kind::kVector) +
           "\n";
  return out +
         Closing(plan, names, plan.kind == Kind::kAndNot ? ComplementArrays(names, circuits) : "");
}

std::string VectorTable(const std::vector<Named>& names, const std::vector<Circuit>& circuits) {
  const double n = static_cast<double>(circuits.size());
  std::string out = "//\n// circuit                vector  gates  depth\n";
  char line[128];
  int total_vector = 0, total_gates = 0, total_depth = 0;
  for (size_t i = 0; i < circuits.size(); ++i) {
    const int vector = VectorCost(circuits[i]);
    const int gates = static_cast<int>(circuits[i].gates.size()) + AndNots(circuits[i]);
    const int depth = Depth(circuits[i]);
    total_vector += vector, total_gates += gates, total_depth += depth;
    std::snprintf(line, sizeof line, "//   %-21s %6d  %5d  %5d\n", names[i].name.c_str(), vector,
                  gates, depth);
    out += line;
  }
  std::snprintf(line, sizeof line, "//   %-21s %6d  %5d  %5d\n//   %-21s %6.2f  %5.2f  %5.2f\n",
                "total", total_vector, total_gates, total_depth, "average", total_vector / n,
                total_gates / n, total_depth / n);
  return out + line;
}

}  // namespace

std::string RunLine(const HeaderPlan& plan) {
  return "// Regenerate with tools/sbox_search/run.sh (" +
         (plan.arguments.empty() ? std::string() : "sbox_search " + plan.arguments + "; ") +
         plan.recipe + ").\n";
}

std::string Summary(const Circuit& c, bool with_schedule, bool vector) {
  if (vector)
    return std::to_string(VectorCost(c)) + " vector instructions (" +
           std::to_string(c.gates.size() + AndNots(c)) + " gates), depth " +
           std::to_string(Depth(c));
  return std::to_string(c.gates.size()) + " gates, depth " + std::to_string(Depth(c)) +
         (with_schedule ? ", schedule " + std::to_string(ScheduleLength(c)) : std::string());
}

std::string TwoInputHeader(const HeaderPlan& plan, const std::vector<Named>& names,
                           const std::vector<Circuit>& circuits) {
  const bool and_not = plan.kind == Kind::kAndNot;
  const bool low_depth = plan.kind == Kind::kLowDepth || and_not;
  const bool vector = plan.kind == Kind::kVector;
  const double n = static_cast<double>(circuits.size());
  std::string out =
      "// " + plan.file + "  -- generated by tools/sbox_search (the generator), do not edit\n" +
      RunLine(plan) +
      "//\n"
      "// Bit-column form: bit b of x0..x3 is one 4-bit S-box input, x0 the least\n"
      "// significant bit; the output bits replace x0..x3.  Only & | ^ ~ on W, so the\n"
      "// same text serves integer and SIMD word types.\n";
  if (vector)
    out +=
        "//\n"
        "// Built for SIMD registers: `vector` counts instructions on a unit with\n"
        "// AND-NOT (~a & b, one instruction) and without NOT, so a NOT costs one only\n"
        "// where it is materialised; `gates` counts an AND-NOT as two gates.\n"
        "// Each AND-NOT is one expression `~a & b`, which compilers fuse.\n";
  if (low_depth)
    out +=
        "//\n"
        "// Built for latency, not gate count: `schedule` is the number of cycles a\n"
        "// greedy list schedule (longest path first) needs on 4 unit-latency ALUs.\n"
        "// Gates are listed in that issue order.\n";
  if (and_not)
    out +=
        "//\n"
        "// Gates AND, OR, XOR and AND-NOT (~a & b, one instruction with BMI1's andn,\n"
        "// one expression here, which compilers fuse), and no NOT: each circuit\n"
        "// computes its S-box on complemented input words and gives some output\n"
        "// words complemented (`in`, `out`: bit j for word j), which a round folds\n"
        "// into its key words.  Built for the chain of one block: `round` is the\n"
        "// levels of a whole round with the linear transformation (x1 and x3\n"
        "// arriving 3 levels before x0 and x2, each key word joining its earliest\n"
        "// XOR), the first criterion; then the schedule.\n";
  if (vector) return out + VectorTable(names, circuits) + HeaderBody(plan, names, circuits);
  out += and_not     ? "//\n// circuit                gates  depth  schedule  round  in  out\n"
         : low_depth ? "//\n// circuit                gates  depth  schedule\n"
                     : "//\n// circuit         gates  depth\n";
  const int width = low_depth ? 21 : 14;
  char line[128];
  int total_gates = 0, total_depth = 0, total_schedule = 0;
  for (size_t i = 0; i < circuits.size(); ++i) {
    const int gates = static_cast<int>(circuits[i].gates.size()), depth = Depth(circuits[i]);
    const int schedule = ScheduleLength(circuits[i]);
    total_gates += gates, total_depth += depth, total_schedule += schedule;
    if (and_not)
      std::snprintf(line, sizeof line, "//   %-*s %5d  %5d  %8d  %5d  %2d  %3d\n", width,
                    names[i].name.c_str(), gates, depth, schedule, RoundLevels(circuits[i]),
                    circuits[i].input_complement, circuits[i].output_complement);
    else if (low_depth)
      std::snprintf(line, sizeof line, "//   %-*s %5d  %5d  %8d\n", width, names[i].name.c_str(),
                    gates, depth, schedule);
    else
      std::snprintf(line, sizeof line, "//   %-*s %5d  %5d\n", width, names[i].name.c_str(), gates,
                    depth);
    out += line;
  }
  if (low_depth)
    std::snprintf(line, sizeof line, "//   %-*s %5d  %5d  %8d\n//   %-*s %5.2f  %5.2f  %8.2f\n",
                  width, "total", total_gates, total_depth, total_schedule, width, "average",
                  total_gates / n, total_depth / n, total_schedule / n);
  else
    std::snprintf(line, sizeof line, "//   %-*s %5d  %5d\n//   %-*s %5.2f  %5.2f\n", width, "total",
                  total_gates, total_depth, width, "average", total_gates / n, total_depth / n);
  out += line;
  return out + HeaderBody(plan, names, circuits);
}

std::string TernaryHeader(const HeaderPlan& plan, const std::vector<Named>& names,
                          const std::vector<TernaryCircuit>& circuits) {
  const bool shallow = plan.kind == Kind::kTernaryShallow;
  std::string out =
      "// " + plan.file + "  -- generated by tools/sbox_search (the generator), do not edit\n" +
      RunLine(plan) +
      "//\n"
      "// Bit-column form: bit b of x0..x3 is one 4-bit S-box input, x0 the least\n"
      "// significant bit; the output bits replace x0..x3.\n"
      "//\n"
      "// Built for three-input logic: every gate is TernaryLogic<table>(a, b, c)\n"
      "// (cipher/ternary_logic.h), one vpternlogd on AVX-512 and a generic &|^~\n"
      "// expansion on any other word type.  `live` is the most values held at once\n"
      "// in the listed order, inputs included (what must fit in registers).\n" +
      std::string(shallow
                      ? "// Depth 2 throughout, for rounds bound by latency: the fewest gates\n"
                        "// among such circuits whose outputs read at most two first-level\n"
                        "// gates each.\n"
                      : "// Fewest gates, then fewest live values, then the smallest depth.\n") +
      "//\n"
      "// circuit                     gates  depth  live\n";
  char line[128];
  int total_gates = 0, total_depth = 0, max_live = 0;
  for (size_t i = 0; i < circuits.size(); ++i) {
    const int gates = static_cast<int>(circuits[i].gates.size());
    const int depth = TernaryDepth(circuits[i]), live = LiveValues(circuits[i]);
    total_gates += gates, total_depth += depth, max_live = std::max(max_live, live);
    std::snprintf(line, sizeof line, "//   %-26s %5d  %5d  %4d\n", names[i].name.c_str(), gates,
                  depth, live);
    out += line;
  }
  const double n = static_cast<double>(circuits.size());
  std::snprintf(line, sizeof line, "//   %-26s %5d  %5d\n//   %-26s %5.2f  %5.2f  %4d (most)\n",
                "total", total_gates, total_depth, "average", total_gates / n, total_depth / n,
                max_live);
  out += line;
  out += "#ifndef " + plan.guard + "\n#define " + plan.guard + "\n" +
         Namespaces("cipher/ternary_logic.h");
  // Inverses only: decryption ran faster so in every build and width, while
  // the AVX-512 x4 encryption ran slower (docs/performance.md).
  for (size_t i = 0; i < circuits.size(); ++i)
    out += TernaryFunction(names[i].name,
                           names[i].inverse ? DyingOperandFirst(circuits[i]) : circuits[i]) +
           "\n";
  return out + Closing(plan, names);
}

}  // namespace sbox_search
