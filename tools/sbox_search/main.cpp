// Finds circuits for the eight Serpent S-boxes and their inverses and writes
// them as generic C++ headers for cipher/, one search mode per source:
//   (default)          fewest AND/OR/XOR/NOT gates       fewest_gates.cpp
//   --low-depth        shortest 4-ALU schedule           low_depth.cpp
//   --and-not          the same with AND-NOT, no NOT      low_depth.cpp
//   --vector           fewest SIMD instructions          vector.cpp
//   --ternary          fewest three-input gates          ternary.cpp
//   --ternary-shallow  three-input gates at depth 2      ternary_shallow.cpp
// --only forward|inverse writes one direction only (the other serves no
// path), --sboxes 2,3,4 only the S-boxes (and inverses) of those numbers.
// The seeds, worker counts and efforts are constants of the modes, so a run
// gives the same file on any machine; the header's second line records the
// arguments and the recipe. --recipe prints that line for the arguments
// given, without searching (check.sh compares it with the committed
// headers'). run.sh then appends the digest line (digest.sh).
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/sbox_search/emit.h"
#include "tools/sbox_search/modes.h"

namespace sbox_search {
namespace {

int Usage(const char* argv0) {
  std::fprintf(
      stderr,
      "usage: %s [--recipe]\n"
      "       [--low-depth | --and-not | --vector | --ternary | --ternary-shallow]\n"
      "       [--only forward | --only inverse] [--sboxes N,N,...] OUTPUT_HEADER [EFFORT]\n"
      "EFFORT: restarts per worker, or for --low-depth and --and-not generations\n"
      "per run;\n"
      "the committed headers use the default (do not commit another)\n",
      argv0);
  return 2;
}

struct Options {
  bool recipe_only = false;
  Kind kind = Kind::kFewestGates;
  std::string mode_flag;
  std::string only;    // "", "forward" or "inverse"
  std::string sboxes;  // "" for all eight, or the numbers kept, "2,3,4"
  const char* path = nullptr;
  int effort = 0;
};

bool Parse(int argc, char** argv, Options* o) {
  int i = 1;
  if (i < argc && argv[i] == std::string("--recipe")) o->recipe_only = true, ++i;
  const struct {
    const char* flag;
    Kind kind;
  } kModes[] = {{"--low-depth", Kind::kLowDepth},
                {"--and-not", Kind::kAndNot},
                {"--vector", Kind::kVector},
                {"--ternary", Kind::kTernary},
                {"--ternary-shallow", Kind::kTernaryShallow}};
  for (const auto& m : kModes)
    if (i < argc && argv[i] == std::string(m.flag)) o->kind = m.kind, o->mode_flag = m.flag, ++i;
  if (i + 1 < argc && argv[i] == std::string("--only")) {
    o->only = argv[i + 1];
    if (o->only != "forward" && o->only != "inverse") return false;
    i += 2;
  }
  if (i + 1 < argc && argv[i] == std::string("--sboxes")) {
    o->sboxes = argv[i + 1];
    for (size_t c = 0; c < o->sboxes.size(); c += 2) {
      const bool last = c + 1 == o->sboxes.size();
      if (o->sboxes[c] < '0' || o->sboxes[c] > '7' || (!last && o->sboxes[c + 1] != ',')) {
        return false;
      }
    }
    if (o->sboxes.empty() || o->sboxes.back() == ',') return false;
    i += 2;
  }
  if (i >= argc) return false;
  o->path = argv[i++];
  if (i < argc && o->kind != Kind::kTernaryShallow) o->effort = std::atoi(argv[i++]);
  return i == argc;
}

// Each mode's header: cipher/generated/sbox_circuits<stem>.h, its set type and the
// prefix of its circuits' names.
struct ModeNames {
  Kind kind;
  const char* stem;
  const char* set;
  const char* prefix;
};

constexpr ModeNames kModeNames[] = {
    {Kind::kFewestGates, "", "FewestGates", ""},
    {Kind::kLowDepth, "_low_depth", "LowDepth", "LowDepth"},
    {Kind::kAndNot, "_and_not", "AndNot", "AndNot"},
    {Kind::kVector, "_vector", "Vector", "Vector"},
    {Kind::kTernary, "_ternary", "Ternary", "Ternary"},
    {Kind::kTernaryShallow, "_ternary_shallow", "TernaryShallow", "TernaryShallow"},
};

std::string Recipe(const Options& o) {
  switch (o.kind) {
    case Kind::kFewestGates:
      return FewestGatesRecipe(o.effort);
    case Kind::kLowDepth:
    case Kind::kAndNot:
      return LowDepthRecipe(o.effort);
    case Kind::kVector:
      return VectorRecipe(o.effort);
    case Kind::kTernary:
      return TernaryRecipe(o.effort);
    case Kind::kTernaryShallow:
      break;
  }
  return "exhaustive, no seed";
}

HeaderPlan PlanOf(const Options& o) {
  ModeNames names = kModeNames[0];
  for (const ModeNames& n : kModeNames)
    if (n.kind == o.kind) names = n;
  // The vector set's two directions serve different paths and are committed
  // as two headers, so its forward half has names of its own.
  if (o.kind == Kind::kVector && o.only == "forward")
    names = {Kind::kVector, "_vector_forward", "VectorForward", "VectorForward"};
  std::string guard = "ORV_CIPHER_GENERATED_SBOX_CIRCUITS" + std::string(names.stem) + "_H";
  for (char& c : guard) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string arguments = o.mode_flag;
  if (!o.only.empty()) arguments += (arguments.empty() ? "" : " ") + ("--only " + o.only);
  if (!o.sboxes.empty()) arguments += " --sboxes " + o.sboxes;
  return {o.kind,    "cipher/generated/sbox_circuits" + std::string(names.stem) + ".h",
          names.set, names.prefix,
          guard,     arguments,
          Recipe(o)};
}

bool Write(const char* path, const std::string& text) {
  FILE* f = std::fopen(path, "w");
  if (!f || std::fputs(text.c_str(), f) < 0 || std::fclose(f) != 0) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return false;
  }
  return true;
}

int Run(const Options& o) {
  const HeaderPlan plan = PlanOf(o);
  if (o.recipe_only) return std::fputs(RunLine(plan).c_str(), stdout) < 0;
  std::vector<Named> names;
  std::vector<Table> tables;
  std::vector<int> indices;  // the seeds follow a circuit's place among all sixteen
  for (bool inverse : {false, true}) {
    if (o.only == (inverse ? "forward" : "inverse")) continue;
    for (int k = 0; k < 8; ++k) {
      if (!o.sboxes.empty() && o.sboxes.find(static_cast<char>('0' + k)) == std::string::npos) {
        continue;
      }
      names.push_back(
          {plan.prefix + (inverse ? "InverseSbox" : "Sbox") + std::to_string(k), inverse, k});
      tables.push_back(inverse ? Inverse(kSboxes[k]) : kSboxes[k]);
      indices.push_back(inverse ? 8 + k : k);
    }
  }
  const bool ternary = o.kind == Kind::kTernary || o.kind == Kind::kTernaryShallow;
  std::vector<Circuit> circuits;
  std::vector<TernaryCircuit> ternaries;
  int total_gates = 0, total_depth = 0;
  for (size_t i = 0; i < tables.size(); ++i) {
    const char* name = names[i].name.c_str();
    if (ternary) {
      TernaryCircuit c = o.kind == Kind::kTernary ? TernarySearch(tables[i], indices[i], o.effort)
                                                  : ShallowTernarySearch(tables[i]);
      if (!Verify(c, tables[i])) {
        std::fprintf(stderr, "%s: no verified circuit found\n", name);
        return 1;
      }
      std::fprintf(stderr, "%-22s %2zu gates, depth %d, live %d\n", name, c.gates.size(),
                   TernaryDepth(c), LiveValues(c));
      total_gates += static_cast<int>(c.gates.size());
      total_depth += TernaryDepth(c);
      ternaries.push_back(c);
      continue;
    }
    Circuit c = o.kind == Kind::kLowDepth ? LowDepthSearch(tables[i], indices[i], o.effort)
                : o.kind == Kind::kAndNot ? AndNotSearch(tables[i], indices[i], o.effort)
                : o.kind == Kind::kVector ? VectorSearch(tables[i], indices[i], o.effort)
                                          : FewestGatesSearch(tables[i], indices[i], o.effort);
    if (!Verify(c, tables[i])) {
      std::fprintf(stderr, "%s: no verified circuit found\n", name);
      return 1;
    }
    if (o.kind == Kind::kVector)
      std::fprintf(stderr, "%-22s %s\n", name, Summary(c, false, true).c_str());
    else
      std::fprintf(stderr, "%-22s %2zu gates, depth %d, schedule %d, round %d\n", name,
                   c.gates.size(), Depth(c), ScheduleLength(c), RoundLevels(c));
    total_gates += static_cast<int>(c.gates.size());
    total_depth += Depth(c);
    circuits.push_back(c);
  }
  const std::string text =
      ternary ? TernaryHeader(plan, names, ternaries) : TwoInputHeader(plan, names, circuits);
  if (!Write(o.path, text)) return 1;
  const double n = static_cast<double>(tables.size());
  std::fprintf(stderr, "total %d gates (average %.2f), depth average %.2f\n", total_gates,
               total_gates / n, total_depth / n);
  return 0;
}

}  // namespace
}  // namespace sbox_search

int main(int argc, char** argv) {
  sbox_search::Options options;
  if (!sbox_search::Parse(argc, argv, &options)) return sbox_search::Usage(argv[0]);
  return sbox_search::Run(options);
}
