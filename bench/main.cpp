// Our Serpent against the other libraries on the same buffers. The clock of
// this kind of machine drifts, so only ratios within one run count, and the
// columns of a row run in interleaved rounds: every column once, then every
// column again, and so on; each column's median round is reported.
// Options besides Google Benchmark's own:
//   --plugin=PATH   the plug-in library to drive (default: the one built here)
//   --pinned-plugin=NAME=PATH  also drive a plug-in built with block path NAME
//                   pinned (repeatable; bench/run.sh builds them)
//   --dll-results=FILE  the 32-bit DLL's figures to set against x86-64 (lines
//                   "PATH X86_64_MBPS DLL_MBPS", as bench/run.sh writes them)
//   --csv=FILE      also write every median to FILE, for the chart
//   --rounds=N      rounds per row (default 5); replaces --benchmark_repetitions
//   --list-paths    print the block paths this machine runs, one per line, and stop
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "bench/cross_check.h"
#include "bench/ours.h"
#include "bench/summary.h"
#include "bench/table.h"
#include "cipher/block_runs.h"

namespace orv::bench {
namespace {

constexpr int kDefaultRounds = 5;
// Long enough for a hundred 1 MiB calls per round. Given first, so the
// command line wins.
const char* const kDefaultFlags[] = {"--benchmark_min_time=0.2"};

void RunJob(benchmark::State& state, const Row& row, const Column& column) {
  const Workload& w = SharedWorkload();
  const JobParams params{row.op, KeyOfSize(row.keyBytes), w.iv, w.input, w.output, row.bytes};
  Job job;
  try {
    job = column.make(params);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  for (auto _ : state) {
    job();
    benchmark::ClobberMemory();
  }
  if (row.kind == RowKind::Blocks) {
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(row.bytes));
  } else {
    state.SetItemsProcessed(state.iterations());
  }
}

void RegisterTable(int rounds) {
  for (const Row& row : TableRows()) {
    for (int round = 0; round < rounds; ++round) {
      for (const Column& column : row.columns) {
        benchmark::RegisterBenchmark(
            BenchmarkName(row, column.id).c_str(),
            [&row, &column](benchmark::State& state) { RunJob(state, row, column); })
            ->Repetitions(1);
      }
    }
  }
}

// Removes every --NAME=VALUE from the arguments and returns the VALUEs.
std::vector<std::string> TakeOptions(std::vector<char*>* args, const std::string& name) {
  const std::string prefix = "--" + name + "=";
  std::vector<std::string> values;
  for (auto it = args->begin(); it != args->end();) {
    if (std::strncmp(*it, prefix.c_str(), prefix.size()) == 0) {
      values.push_back(*it + prefix.size());
      it = args->erase(it);
    } else {
      ++it;
    }
  }
  return values;
}

// The last --NAME=VALUE, or `fallback`.
std::string TakeOption(std::vector<char*>* args, const std::string& name,
                       const std::string& fallback) {
  const std::vector<std::string> values = TakeOptions(args, name);
  return values.empty() ? fallback : values.back();
}

bool TakeFlag(std::vector<char*>* args, const std::string& name) {
  const std::string flag = "--" + name;
  const auto found =
      std::find_if(args->begin(), args->end(), [&](const char* a) { return flag == a; });
  if (found == args->end()) return false;
  args->erase(found);
  return true;
}

bool LoadPlugins(const std::string& pluginPath, const std::vector<std::string>& pinned) {
  std::string error;
  if (!LoadSharedPlugin(kDefaultPlugin, pluginPath, &error)) {
    std::fprintf(stderr, "cannot load the plug-in %s: %s\n", pluginPath.c_str(), error.c_str());
    return false;
  }
  for (const std::string& pinnedArg : pinned) {
    const size_t equals = pinnedArg.find('=');
    if (equals == 0 || equals == std::string::npos) {
      std::fprintf(stderr, "--pinned-plugin wants NAME=PATH, not %s\n", pinnedArg.c_str());
      return false;
    }
    const std::string name = pinnedArg.substr(0, equals), path = pinnedArg.substr(equals + 1);
    if (!LoadSharedPlugin(name, path, &error)) {
      std::fprintf(stderr, "cannot load the plug-in %s: %s\n", path.c_str(), error.c_str());
      return false;
    }
    std::printf("plug-in pinned to %s: %s\n", name.c_str(), path.c_str());
  }
  return true;
}

int Main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  if (TakeFlag(&args, "list-paths")) {
    for (const BlockRunPath* path : MachinePaths()) std::printf("%s\n", path->name);
    return 0;
  }
  const std::string pluginPath = TakeOption(&args, "plugin", ORV_BENCH_PLUGIN_PATH);
  const std::vector<std::string> pinned = TakeOptions(&args, "pinned-plugin");
  const std::string dllResults = TakeOption(&args, "dll-results", "");
  const std::string csvFile = TakeOption(&args, "csv", "");
  const int rounds = std::atoi(TakeOption(&args, "rounds", std::to_string(kDefaultRounds)).c_str());
  if (rounds < 1) {
    std::fprintf(stderr, "--rounds wants a positive count\n");
    return 1;
  }
  SummaryInput summary{ChosenBlockRunPath().name, nullptr, {}, csvFile};
  std::string error;
  if (!dllResults.empty() && !ReadDllMeasurements(dllResults, &summary.dll, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  args.insert(args.begin() + 1, const_cast<char**>(std::begin(kDefaultFlags)),
              const_cast<char**>(std::end(kDefaultFlags)));
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

  std::printf("SIMD path in use: %s\nplug-in: %s\n", summary.chosenPath.c_str(),
              pluginPath.c_str());
  if (!LoadPlugins(pluginPath, pinned)) return 1;
  const std::string disagreements = CrossCheckAll();
  if (!disagreements.empty()) {
    std::fprintf(stderr,
                 "\n*** CROSS-CHECK FAILED: the libraries do not compute the same thing, so the\n"
                 "*** timings would not compare the same work. Not running the benchmark.\n%s\n",
                 disagreements.c_str());
    return 2;
  }
  std::printf(
      "cross-check: our mode layer, our core on every path, every plug-in loaded and every peer\n"
      "agree (ECB, CBC; 16- and 32-byte keys)\n");

  RegisterTable(rounds);
  // Google Benchmark colours only the reporter it makes itself.
  SummaryReporter reporter(rounds, isatty(fileno(stdout))
                                       ? benchmark::ConsoleReporter::OO_ColorTabular
                                       : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  summary.measured = &reporter.measured();
  PrintSummary(summary);
  benchmark::Shutdown();
  UnloadSharedPlugins();
  return 0;
}

}  // namespace
}  // namespace orv::bench

int main(int argc, char** argv) { return orv::bench::Main(argc, argv); }
