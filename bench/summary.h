// Collects the medians as they are reported and prints the comparison tables
// and the speed goals at the end of the run.
#ifndef ORV_BENCH_SUMMARY_H
#define ORV_BENCH_SUMMARY_H

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/workload.h"

namespace orv::bench {

struct Measured {
  double bytesPerSecond = 0;
  double callsPerSecond = 0;
};

// Every benchmark runs once per round; once all `rounds` runs of one are in,
// prints its median run (by rate) and remembers it by benchmark name.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  SummaryReporter(int rounds, OutputOptions options) : ConsoleReporter(options), rounds_(rounds) {}
  void ReportRuns(const std::vector<Run>& runs) override;
  const std::map<std::string, Measured>& measured() const { return measured_; }

 private:
  void Finish(const std::string& name);

  int rounds_;
  std::map<std::string, std::vector<Run>> rounds_seen_;
  std::map<std::string, Measured> measured_;
};

// The 32-bit DLL under Wine against the x86-64 plug-in, both pinned to one
// path and measured by the plain throughput tool, MB/s: through the plug-in
// (Encrypt or Decrypt through the stand-in host) and the multi-block
// routines alone. A side not measured is nullopt.
struct DllMeasurement {
  std::string path;
  Operation op;
  size_t bytes;
  std::optional<double> x86Plugin, x86Kernel, dllPlugin, dllKernel;
};

// Lines "PATH OPERATION BYTES X86_64_PLUGIN X86_64_KERNEL DLL_PLUGIN
// DLL_KERNEL" as bench/run.sh writes them (OPERATION as "ECB-encrypt", "-"
// for a side not measured). Returns false when the file cannot be read or a
// line does not parse.
bool ReadDllMeasurements(const std::string& file, std::vector<DllMeasurement>* out,
                         std::string* error);

struct SummaryInput {
  std::string chosenPath;
  const std::map<std::string, Measured>* measured;
  std::vector<DllMeasurement> dll;
  std::string csvFile;  // empty: no CSV
};

void PrintSummary(const SummaryInput& input);

}  // namespace orv::bench

#endif  // ORV_BENCH_SUMMARY_H
