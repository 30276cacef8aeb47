#include "bench/summary.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

#include "bench/peers.h"
#include "bench/table.h"

namespace orv::bench {
namespace {

using Lookup = std::function<std::optional<double>(Operation, size_t keyBytes, size_t bytes,
                                                   const std::string& column)>;

double CounterValue(const benchmark::BenchmarkReporter::Run& run, const char* name) {
  auto found = run.counters.find(name);
  return found == run.counters.end() ? 0.0 : found->second.value;
}

const Row* FindRow(Operation op, size_t keyBytes, size_t bytes) {
  for (const Row& row : TableRows()) {
    if (row.kind == RowKind::Blocks && row.op == op && row.keyBytes == keyBytes &&
        row.bytes == bytes)
      return &row;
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

std::optional<double> Megabytes(const std::map<std::string, Measured>& measured, const Row& row,
                                const std::string& column) {
  auto found = measured.find(BenchmarkName(row, column));
  if (found == measured.end() || found->second.bytesPerSecond <= 0) return std::nullopt;
  return found->second.bytesPerSecond / 1e6;
}

void PrintBlockTable(const std::map<std::string, Measured>& measured) {
  std::printf(
      "\nThroughput in MB/s (10^6 bytes per second). ours: the mode layer; plug-in: Encrypt or\n"
      "Decrypt on host strings through the stand-in host; core: the multi-block routines\n"
      "beneath the mode layer; x: ours / that column\n");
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

void PrintKeyTable(const std::map<std::string, Measured>& measured) {
  std::printf(
      "\nKey set-up in ns per key (constructor: Serpent(key, 2, ECB) through the host, both\n"
      "directions' schedules plus the host's key string); x = peer ns / PrepareKey ns\n");
  for (const Row& row : TableRows()) {
    if (row.kind != RowKind::KeySetup) continue;
    std::optional<double> prepare;
    std::printf("%2zu-byte key:", row.keyBytes);
    for (const Column& column : row.columns) {
      auto found = measured.find(BenchmarkName(row, column.id));
      std::optional<double> ns;
      if (found != measured.end() && found->second.callsPerSecond > 0)
        ns = 1e9 / found->second.callsPerSecond;
      if (column.id == kPrepareKeyColumn) prepare = ns;
      const bool peer = column.id != kPrepareKeyColumn && column.id != kConstructorColumn;
      std::printf("  %s %s", column.title.c_str(), Cell(ns, "%.0f").c_str());
      if (peer) std::printf(" (x %s)", Cell(Ratio(ns, prepare), "%.2f").c_str());
    }
    std::printf("\n");
  }
}

// One goal: the smallest of its ratios must reach `target`.
struct Goal {
  std::string text;
  double target;
  std::vector<std::pair<std::string, std::optional<double>>> cells;
};

std::string Where(Operation op, size_t keyBytes, size_t bytes) {
  return std::string(OperationName(op)) + " " + std::to_string(keyBytes) + "B " + SizeName(bytes);
}

std::vector<Goal> Goals(const Lookup& value) {
  constexpr size_t kSizes[] = {size_t{64} << 10, size_t{1} << 20};
  Goal overGcrypt{"ECB enc/dec and CBC dec >= 1.05 x libgcrypt's CBC decrypt", 1.05, {}};
  Goal overBotan{"ECB enc/dec >= 1.5 x Botan 2's ECB", 1.5, {}};
  Goal cbcEncrypt{"CBC encrypt >= 1.15 x the fastest peer", 1.15, {}};
  Goal plugin{"plug-in 1 MiB >= 0.95 x our mode layer", 0.95, {}};
  for (size_t key : {size_t{16}, size_t{32}}) {
    for (size_t bytes : kSizes) {
      const std::optional<double> gcryptCbcDecrypt =
          value(Operation::CbcDecrypt, key, bytes, "libgcrypt");
      for (Operation op : {Operation::EcbEncrypt, Operation::EcbDecrypt, Operation::CbcDecrypt}) {
        overGcrypt.cells.push_back(
            {Where(op, key, bytes), Ratio(value(op, key, bytes, kOursColumn), gcryptCbcDecrypt)});
      }
      for (Operation op : {Operation::EcbEncrypt, Operation::EcbDecrypt}) {
        overBotan.cells.push_back({Where(op, key, bytes), Ratio(value(op, key, bytes, kOursColumn),
                                                                value(op, key, bytes, "Botan 2"))});
      }
      std::optional<double> fastest;
      for (const Peer& peer : Peers()) {
        const std::optional<double> theirs = value(Operation::CbcEncrypt, key, bytes, peer.name);
        if (theirs && (!fastest || *theirs > *fastest)) fastest = theirs;
      }
      cbcEncrypt.cells.push_back(
          {Where(Operation::CbcEncrypt, key, bytes),
           Ratio(value(Operation::CbcEncrypt, key, bytes, kOursColumn), fastest)});
    }
    for (Operation op : {Operation::EcbEncrypt, Operation::EcbDecrypt, Operation::CbcEncrypt,
                         Operation::CbcDecrypt}) {
      const size_t mib = size_t{1} << 20;
      plugin.cells.push_back({Where(op, key, mib), Ratio(value(op, key, mib, kPluginColumn),
                                                         value(op, key, mib, kOursColumn))});
    }
  }
  return {overGcrypt, overBotan, cbcEncrypt, plugin};
}

void PrintGoals(const Lookup& value) {
  std::printf("\nGoals (ratios within this run; the smallest ratio of each goal decides)\n");
  for (const Goal& goal : Goals(value)) {
    std::optional<double> worst;
    std::string worstWhere = "-";
    bool missing = false;
    for (const auto& [where, ratio] : goal.cells) {
      if (!ratio) {
        missing = true;
        continue;
      }
      if (!worst || *ratio < *worst) {
        worst = ratio;
        worstWhere = where;
      }
    }
    const char* verdict = missing ? "INCOMPLETE" : (*worst >= goal.target ? "met" : "NOT MET");
    std::printf("  %-10s %-58s lowest %s (%s)\n", verdict, goal.text.c_str(),
                Cell(worst, "%.2f").c_str(), worstWhere.c_str());
  }
}

}  // namespace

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

void PrintSummary(const std::map<std::string, Measured>& measured, const std::string& simdPath) {
  std::printf("\n==== OrvSerpent benchmark summary (medians) ====\n");
  std::printf("SIMD path in use: %s\n", simdPath.c_str());
  PrintBlockTable(measured);
  PrintKeyTable(measured);
  PrintGoals([&](Operation op, size_t keyBytes, size_t bytes,
                 const std::string& column) -> std::optional<double> {
    const Row* row = FindRow(op, keyBytes, bytes);
    return row == nullptr ? std::nullopt : Megabytes(measured, *row, column);
  });
  std::fflush(stdout);
}

}  // namespace orv::bench
