#include "bench/summary.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

#include "bench/ours.h"
#include "bench/peers.h"
#include "bench/table.h"
#include "cipher/block_runs.h"

namespace orv::bench {
namespace {

using MeasuredMap = std::map<std::string, Measured>;

constexpr size_t kMiB = size_t{1} << 20;
constexpr size_t kWideSizes[] = {size_t{64} << 10, kMiB};
constexpr size_t kKeySizes[] = {16, 32};

double CounterValue(const benchmark::BenchmarkReporter::Run& run, const char* name) {
  auto found = run.counters.find(name);
  return found == run.counters.end() ? 0.0 : found->second.value;
}

const Row* FindRow(RowKind kind, Operation op, size_t keyBytes, size_t bytes) {
  for (const Row& row : TableRows()) {
    if (row.kind != kind || row.keyBytes != keyBytes) continue;
    if (kind == RowKind::KeySetup || (row.op == op && row.bytes == bytes)) return &row;
  }
  return nullptr;
}

std::string Cell(std::optional<double> value, const char* format) {
  if (!value) return "-";
  char text[32];
  std::snprintf(text, sizeof text, format, *value);
  return text;
}

std::optional<double> Ratio(std::optional<double> a, std::optional<double> b) {
  if (!a || !b || *b <= 0) return std::nullopt;
  return *a / *b;
}

std::optional<double> Megabytes(const MeasuredMap& measured, const Row& row,
                                const std::string& column) {
  auto found = measured.find(BenchmarkName(row, column));
  if (found == measured.end() || found->second.bytesPerSecond <= 0) return std::nullopt;
  return found->second.bytesPerSecond / 1e6;
}

std::optional<double> Nanoseconds(const MeasuredMap& measured, const Row& row,
                                  const std::string& column) {
  auto found = measured.find(BenchmarkName(row, column));
  if (found == measured.end() || found->second.callsPerSecond <= 0) return std::nullopt;
  return 1e9 / found->second.callsPerSecond;
}

// What the summary asks of the measurements, by row and column.
struct Lookup {
  const MeasuredMap& measured;
  std::optional<double> mbps(Operation op, size_t keyBytes, size_t bytes,
                             const std::string& column) const {
    const Row* row = FindRow(RowKind::Blocks, op, keyBytes, bytes);
    return row == nullptr ? std::nullopt : Megabytes(measured, *row, column);
  }
  std::optional<double> keyNs(size_t keyBytes, const std::string& column) const {
    const Row* row = FindRow(RowKind::KeySetup, Operation::EcbEncrypt, keyBytes, 0);
    return row == nullptr ? std::nullopt : Nanoseconds(measured, *row, column);
  }
};

std::string Where(Operation op, size_t keyBytes, size_t bytes) {
  return std::string(OperationName(op)) + " " + std::to_string(keyBytes) + "B " + SizeName(bytes);
}

// The processor, and those of its features that decide which paths exist.
std::string MachineLine() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line, model = "unknown processor", flags;
  while (std::getline(cpuinfo, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = line.substr(0, line.find_last_not_of(" \t", colon - 1) + 1);
    const std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : "";
    if (key == "model name" && model == "unknown processor") model = value;
    if (key == "flags" && flags.empty()) flags = value;
    if (model != "unknown processor" && !flags.empty()) break;
  }
  std::set<std::string> present;
  std::istringstream words(flags);
  for (std::string w; words >> w;) present.insert(w);
  std::string shown;
  for (const char* f : {"sse2", "ssse3", "sse4_1", "avx", "avx2", "bmi2", "avx512f", "avx512vl",
                        "avx512dq", "avx512bw"}) {
    if (present.count(f)) shown += std::string(shown.empty() ? "" : " ") + f;
  }
  return model + "; " + (shown.empty() ? "no SIMD features listed" : shown);
}

void PrintWhichPaths(const std::string& chosen) {
  std::printf("machine: %s\n", MachineLine().c_str());
  std::printf("our block paths on this machine:");
  for (const BlockRunPath* path : MachinePaths()) std::printf(" %s", path->name);
  std::printf("; CPUID chooses %s (ours, plug-in and core columns)\n", chosen.c_str());
  std::printf("plug-ins with a pinned path:");
  bool any = false;
  for (const std::string& label : LoadedPluginLabels()) {
    if (label == kDefaultPlugin) continue;
    std::printf(" %s", label.c_str());
    any = true;
  }
  std::printf("%s\n", any ? "" : " none (bench/run.sh builds them)");
  std::printf("peers, as each library reports itself:\n");
  for (const Peer& peer : Peers()) std::printf("  %-9s %s\n", peer.name, peer.whichPath().c_str());
}

void PrintBlockTable(const MeasuredMap& measured, const std::string& chosen) {
  std::printf(
      "\nThroughput in MB/s (10^6 bytes per second). ours: the mode layer; plug-in: Encrypt or\n"
      "Decrypt on host strings through the stand-in host; core: the multi-block routines\n"
      "beneath the mode layer; all three on the path CPUID chose [%s]; x: ours / that column\n",
      chosen.c_str());
  std::printf("%-12s %-4s %-7s %7s %7s %5s %7s", "operation", "key", "size", "ours", "plug-in",
              "p/o", "core");
  for (const Peer& peer : Peers()) std::printf(" | %9s %5s", peer.name, "x");
  std::printf(" | %-9s %5s\n", "best peer", "x");
  for (const Row& row : TableRows()) {
    if (row.kind != RowKind::Blocks) continue;
    const std::optional<double> ours = Megabytes(measured, row, kOursColumn);
    const std::optional<double> plugin = Megabytes(measured, row, kPluginColumn);
    std::printf("%-12s %-4s %-7s %7s %7s %5s %7s", OperationName(row.op),
                (std::to_string(row.keyBytes) + "B").c_str(), SizeName(row.bytes).c_str(),
                Cell(ours, "%.0f").c_str(), Cell(plugin, "%.0f").c_str(),
                Cell(Ratio(plugin, ours), "%.2f").c_str(),
                Cell(Megabytes(measured, row, kCoreColumn), "%.0f").c_str());
    std::optional<double> best;
    std::string bestName = "-";
    for (const Peer& peer : Peers()) {
      const std::optional<double> theirs = Megabytes(measured, row, peer.name);
      std::printf(" | %9s %5s", Cell(theirs, "%.0f").c_str(),
                  Cell(Ratio(ours, theirs), "%.2f").c_str());
      if (theirs && (!best || *theirs > *best)) {
        best = theirs;
        bestName = peer.name;
      }
    }
    std::printf(" | %-9s %5s\n", bestName.c_str(), Cell(Ratio(ours, best), "%.2f").c_str());
  }
}

// Every path side by side: the core routines in this process, and the
// plug-ins built with that path pinned.
void PrintPathTable(const MeasuredMap& measured) {
  std::vector<std::string> paths;
  for (const BlockRunPath* path : MachinePaths()) paths.push_back(path->name);
  std::printf(
      "\nEvery path, MB/s: core [path] in this process, plug-in [path] built pinned to it\n");
  std::printf("%-12s %-4s %-7s", "operation", "key", "size");
  for (const std::string& p : paths) std::printf(" %14s", ("core [" + p + "]").c_str());
  for (const std::string& p : paths) std::printf(" %16s", ("plug-in [" + p + "]").c_str());
  std::printf("\n");
  for (const Row& row : TableRows()) {
    if (row.kind != RowKind::Blocks || row.bytes <= 16) continue;
    std::printf("%-12s %-4s %-7s", OperationName(row.op),
                (std::to_string(row.keyBytes) + "B").c_str(), SizeName(row.bytes).c_str());
    for (const std::string& p : paths)
      std::printf(" %14s", Cell(Megabytes(measured, row, CoreColumnFor(p)), "%.0f").c_str());
    for (const std::string& p : paths)
      std::printf(" %16s", Cell(Megabytes(measured, row, PluginColumnFor(p)), "%.0f").c_str());
    std::printf("\n");
  }
}

void PrintDllTable(const std::vector<DllMeasurement>& dll) {
  std::printf(
      "\nThe 32-bit DLL under Wine against the x86-64 plug-in, same path pinned in both: ECB\n"
      "encrypt of 1 MiB through the plug-in, 16-byte key, MB/s (plain throughput tool)\n");
  if (dll.empty()) {
    std::printf("  not measured in this run (./dev.sh bench measures it)\n");
    return;
  }
  std::printf("  %-14s %9s %9s %9s\n", "path", "x86-64", "DLL", "DLL/x64");
  for (const DllMeasurement& m : dll) {
    std::printf("  %-14s %9s %9s %9s\n", m.path.c_str(), Cell(m.x86_64, "%.0f").c_str(),
                Cell(m.dll, "%.0f").c_str(), Cell(Ratio(m.dll, m.x86_64), "%.2f").c_str());
  }
}

void PrintKeyTable(const MeasuredMap& measured) {
  std::printf(
      "\nKey set-up in ns per key (constructor: Serpent(key, 2, ECB) through the host, both\n"
      "directions' schedules plus the host's key string; no-key constructor: the same with\n"
      "keyType -1, which prepares no key, so the rest of the call); x = peer ns / PrepareKey ns\n");
  for (const Row& row : TableRows()) {
    if (row.kind != RowKind::KeySetup) continue;
    const std::optional<double> prepare = Nanoseconds(measured, row, kPrepareKeyColumn);
    std::printf("%2zu-byte key:", row.keyBytes);
    for (const Column& column : row.columns) {
      const std::optional<double> ns = Nanoseconds(measured, row, column.id);
      const bool peer = column.id != kPrepareKeyColumn && column.id != kConstructorColumn &&
                        column.id != kConstructorNoKeyColumn;
      std::printf("  %s %s", column.title.c_str(), Cell(ns, "%.0f").c_str());
      if (peer) std::printf(" (x %s)", Cell(Ratio(ns, prepare), "%.2f").c_str());
    }
    std::printf("\n");
  }
}

// One goal: the smallest of its ratios must reach `target` (with atMost,
// the largest must not exceed it).
struct Goal {
  std::string text;
  double target;
  bool atMost;
  std::vector<std::pair<std::string, std::optional<double>>> cells;
};

Goal ThroughputOverGcryptCbcDecrypt(const Lookup& at, const std::string& text,
                                    const std::string& column, std::vector<Operation> ops,
                                    double target) {
  Goal goal{text, target, false, {}};
  for (size_t key : kKeySizes) {
    for (size_t bytes : kWideSizes) {
      const std::optional<double> gcrypt = at.mbps(Operation::CbcDecrypt, key, bytes, "libgcrypt");
      for (Operation op : ops)
        goal.cells.push_back(
            {Where(op, key, bytes), Ratio(at.mbps(op, key, bytes, column), gcrypt)});
    }
  }
  return goal;
}

std::vector<Goal> Goals(const Lookup& at, const std::vector<DllMeasurement>& dll) {
  std::vector<Goal> goals;
  goals.push_back(ThroughputOverGcryptCbcDecrypt(at,
                                                 "plug-in ECB enc >= 3.0 x libgcrypt's CBC decrypt",
                                                 kPluginColumn, {Operation::EcbEncrypt}, 3.0));
  goals.push_back(ThroughputOverGcryptCbcDecrypt(
      at, "plug-in ECB dec, CBC dec >= 3.3 x libgcrypt's CBC decrypt", kPluginColumn,
      {Operation::EcbDecrypt, Operation::CbcDecrypt}, 3.3));
  goals.push_back(ThroughputOverGcryptCbcDecrypt(
      at, "ECB enc/dec and CBC dec >= 1.05 x libgcrypt's CBC decrypt", kOursColumn,
      {Operation::EcbEncrypt, Operation::EcbDecrypt, Operation::CbcDecrypt}, 1.05));

  for (const DllMeasurement& m : dll) {
    const double target = m.path == "avx512" ? 0.7 : 0.8;
    if (m.path != "avx512" && m.path != "avx2" && m.path != "sse2") continue;
    char text[96];
    std::snprintf(text, sizeof text, "32-bit DLL >= %.1f x x86-64 plug-in, ECB enc [%s]", target,
                  m.path.c_str());
    goals.push_back(
        {text, target, false, {{m.path + " ECB encrypt 16B 1 MiB", Ratio(m.dll, m.x86_64)}}});
  }

  for (const BlockRunPath* path : MachinePaths()) {
    if (path->kernels[0] == nullptr) continue;  // one block at a time: not a multi-block path
    Goal goal{std::string("ECB enc >= 0.95 x ECB dec [") + path->name + "], core", 0.95, false, {}};
    const std::string column = CoreColumnFor(path->name);
    for (size_t key : kKeySizes) {
      for (size_t bytes : kWideSizes) {
        goal.cells.push_back({Where(Operation::EcbEncrypt, key, bytes),
                              Ratio(at.mbps(Operation::EcbEncrypt, key, bytes, column),
                                    at.mbps(Operation::EcbDecrypt, key, bytes, column))});
      }
    }
    goals.push_back(goal);
  }

  Goal prepare{"PrepareKey <= libgcrypt's key set-up (their ns / ours)", 1.0, false, {}};
  Goal constructor{"keyType-2 constructor <= 1.5 x PrepareKey", 1.5, true, {}};
  for (size_t key : kKeySizes) {
    const std::string where = std::to_string(key) + "-byte key";
    const std::optional<double> ours = at.keyNs(key, kPrepareKeyColumn);
    prepare.cells.push_back({where, Ratio(at.keyNs(key, "libgcrypt"), ours)});
    constructor.cells.push_back({where, Ratio(at.keyNs(key, kConstructorColumn), ours)});
  }
  goals.push_back(prepare);
  goals.push_back(constructor);

  Goal overBotan{"ECB enc/dec >= 1.5 x Botan 2's ECB", 1.5, false, {}};
  Goal cbcEncrypt{"CBC encrypt >= 1.15 x the fastest peer", 1.15, false, {}};
  Goal plugin{"plug-in 1 MiB >= 0.95 x our mode layer", 0.95, false, {}};
  for (size_t key : kKeySizes) {
    for (size_t bytes : kWideSizes) {
      for (Operation op : {Operation::EcbEncrypt, Operation::EcbDecrypt}) {
        overBotan.cells.push_back(
            {Where(op, key, bytes),
             Ratio(at.mbps(op, key, bytes, kOursColumn), at.mbps(op, key, bytes, "Botan 2"))});
      }
      std::optional<double> fastest;
      for (const Peer& peer : Peers()) {
        const std::optional<double> theirs = at.mbps(Operation::CbcEncrypt, key, bytes, peer.name);
        if (theirs && (!fastest || *theirs > *fastest)) fastest = theirs;
      }
      cbcEncrypt.cells.push_back(
          {Where(Operation::CbcEncrypt, key, bytes),
           Ratio(at.mbps(Operation::CbcEncrypt, key, bytes, kOursColumn), fastest)});
    }
    for (Operation op : {Operation::EcbEncrypt, Operation::EcbDecrypt, Operation::CbcEncrypt,
                         Operation::CbcDecrypt}) {
      plugin.cells.push_back({Where(op, key, kMiB), Ratio(at.mbps(op, key, kMiB, kPluginColumn),
                                                          at.mbps(op, key, kMiB, kOursColumn))});
    }
  }
  goals.push_back(overBotan);
  goals.push_back(cbcEncrypt);
  goals.push_back(plugin);
  return goals;
}

void PrintGoals(const Lookup& at, const std::vector<DllMeasurement>& dll) {
  std::printf(
      "\nGoals (ratios within this run; the worst ratio of each goal decides: the lowest, or\n"
      "for an 'at most' goal the highest)\n");
  if (dll.empty()) std::printf("  (the 32-bit DLL goals need ./dev.sh bench)\n");
  for (const Goal& goal : Goals(at, dll)) {
    std::optional<double> worst;
    std::string worstWhere = "-";
    bool missing = false;
    for (const auto& [where, ratio] : goal.cells) {
      if (!ratio) {
        missing = true;
        continue;
      }
      if (!worst || (goal.atMost ? *ratio > *worst : *ratio < *worst)) {
        worst = ratio;
        worstWhere = where;
      }
    }
    const bool met = worst && (goal.atMost ? *worst <= goal.target : *worst >= goal.target);
    const char* verdict = missing ? "INCOMPLETE" : (met ? "met" : "NOT MET");
    std::printf("  %-10s %-58s %s %s (%s)\n", verdict, goal.text.c_str(),
                goal.atMost ? "highest" : "lowest", Cell(worst, "%.2f").c_str(),
                worstWhere.c_str());
  }
}

// Every median, for the chart: block rows in MB/s, key rows in ns.
void WriteCsv(const std::string& file, const MeasuredMap& measured) {
  std::ofstream out(file);
  out << "kind,operation,key_bytes,bytes,column,title,value\n";
  for (const Row& row : TableRows()) {
    for (const Column& column : row.columns) {
      const bool blocks = row.kind == RowKind::Blocks;
      const std::optional<double> value =
          blocks ? Megabytes(measured, row, column.id) : Nanoseconds(measured, row, column.id);
      if (!value) continue;
      out << (blocks ? "MBps" : "ns") << ',' << (blocks ? OperationName(row.op) : "key set-up")
          << ',' << row.keyBytes << ',' << row.bytes << ',' << column.id << ',' << column.title
          << ',' << *value << '\n';
    }
  }
  if (!out) std::fprintf(stderr, "could not write %s\n", file.c_str());
}

}  // namespace

bool ReadDllMeasurements(const std::string& file, std::vector<DllMeasurement>* out,
                         std::string* error) {
  std::ifstream in(file);
  if (!in) {
    *error = "cannot read " + file;
    return false;
  }
  auto number = [](const std::string& text) -> std::optional<double> {
    if (text == "-") return std::nullopt;
    return std::stod(text);
  };
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string path, native, dll, extra;
    if (!(fields >> path >> native >> dll) || (fields >> extra)) {
      *error = "bad line in " + file + ": " + line;
      return false;
    }
    try {
      out->push_back({path, number(native), number(dll)});
    } catch (const std::exception&) {
      *error = "bad number in " + file + ": " + line;
      return false;
    }
  }
  return true;
}

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    if (run.run_type != Run::RT_Iteration) continue;
    if (run.error_occurred) {
      ConsoleReporter::ReportRuns({run});
      continue;
    }
    std::vector<Run>& seen = rounds_seen_[run.run_name.function_name];
    seen.push_back(run);
    if (static_cast<int>(seen.size()) == rounds_) Finish(run.run_name.function_name);
  }
}

void SummaryReporter::Finish(const std::string& name) {
  std::vector<Run>& seen = rounds_seen_[name];
  auto rate = [](const Run& run) {
    return CounterValue(run, "bytes_per_second") + CounterValue(run, "items_per_second");
  };
  std::sort(seen.begin(), seen.end(),
            [&](const Run& a, const Run& b) { return rate(a) < rate(b); });
  Run median = seen[(seen.size() - 1) / 2];
  measured_[name] = {CounterValue(median, "bytes_per_second"),
                     CounterValue(median, "items_per_second")};
  median.run_name.repetitions.clear();  // "repeats:1" says nothing about the rounds
  ConsoleReporter::ReportRuns({median});
}

void PrintSummary(const SummaryInput& input) {
  const MeasuredMap& measured = *input.measured;
  std::printf("\n==== OrvSerpent benchmark summary (medians) ====\n");
  PrintWhichPaths(input.chosenPath);
  PrintBlockTable(measured, input.chosenPath);
  PrintPathTable(measured);
  PrintDllTable(input.dll);
  PrintKeyTable(measured);
  PrintGoals(Lookup{measured}, input.dll);
  if (!input.csvFile.empty()) WriteCsv(input.csvFile, measured);
  std::fflush(stdout);
}

}  // namespace orv::bench
