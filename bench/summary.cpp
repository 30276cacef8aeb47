/*
 * Feeds the end-of-run summary from two sources. The reporter gathers benchmark runs by function
 * name until all rounds are in, then prints and stores the median one; the DLL figures come from a
 * text file, parsed line by line. PrintSummary hands both to the table and goal printers, so it
 * must run after the last round has been reported.
 */
#include "bench/summary.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "bench/summary_parts.h"

namespace orv::bench {
namespace {

// A counter the benchmark did not set reads as 0, which lets Finish add two counters blindly.
double CounterValue(const benchmark::BenchmarkReporter::Run& run, const char* name) {
  auto found = run.counters.find(name);
  return found == run.counters.end() ? 0.0 : found->second.value;
}

// "ECB-encrypt" is OperationName's "ECB encrypt" in one word.
bool ParseOperation(std::string word, Operation* op) {
  std::replace(word.begin(), word.end(), '-', ' ');
  for (Operation candidate : kAllOperations) {
    if (word == OperationName(candidate)) {
      *op = candidate;
      return true;
    }
  }
  return false;
}

// std::stod throws on text that is no number; ReadDllMeasurements catches that and names the line.
std::optional<double> Number(const std::string& text) {
  if (text == "-") return std::nullopt;
  return std::stod(text);
}

}  // namespace

bool ReadDllMeasurements(const std::string& file, std::vector<DllMeasurement>* out,
                         std::string* error) {
  std::ifstream in(file);
  if (!in) {
    *error = "cannot read " + file;
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string path, op, bytes, cells[4], extra;
    DllMeasurement m{};
    // Exactly seven fields are accepted: an eighth landing in `extra` rejects the line as surely
    // as a missing one.
    if (!(fields >> path >> op >> bytes >> cells[0] >> cells[1] >> cells[2] >> cells[3]) ||
        (fields >> extra) || !ParseOperation(op, &m.op)) {
      *error = "bad line in " + file + ": " + line;
      return false;
    }
    try {
      m.path = path;
      m.bytes = std::stoul(bytes);
      m.x86Plugin = Number(cells[0]);
      m.x86Kernel = Number(cells[1]);
      m.dllPlugin = Number(cells[2]);
      m.dllKernel = Number(cells[3]);
    } catch (const std::exception&) {
      *error = "bad number in " + file + ": " + line;
      return false;
    }
    out->push_back(m);
  }
  return true;
}

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    if (run.run_type != Run::RT_Iteration) continue;
    if (run.error_occurred) {
      // A failed run is shown at once but not stored, so its benchmark falls short of `rounds_`
      // and gets no median.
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
    // The sum gives one sort key whether a benchmark reports bytes or items.
    return CounterValue(run, "bytes_per_second") + CounterValue(run, "items_per_second");
  };
  std::sort(seen.begin(), seen.end(),
            [&](const Run& a, const Run& b) { return rate(a) < rate(b); });
  // Picks a run that really happened, not an average: index 2 of 5 rounds, and the slower middle
  // one, index 1, of 4.
  Run median = seen[(seen.size() - 1) / 2];
  measured_[name] = {CounterValue(median, "bytes_per_second"),
                     CounterValue(median, "items_per_second")};
  median.run_name.repetitions.clear();  // "repeats:1" says nothing about the rounds
  ConsoleReporter::ReportRuns({median});
}

void PrintSummary(const SummaryInput& input) {
  const MeasuredMap& measured = *input.measured;
  const Lookup at{measured};
  std::printf("\n==== OrvSerpent benchmark summary (medians) ====\n");
  PrintWhichPaths(input.chosenPath);
  PrintBlockTable(measured, input.chosenPath);
  PrintPathTable(measured);
  PrintSmallMessageTable(at);
  PrintDllTable(input.dll);
  PrintKeyTable(measured);
  PrintGoals(at, input.dll);
  if (!input.csvFile.empty()) WriteCsv(input.csvFile, measured);
  std::fflush(stdout);
}

}  // namespace orv::bench
