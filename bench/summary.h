// Collects the medians as they are reported and prints the comparison table
// and the speed goals at the end of the run.
#ifndef ORV_BENCH_SUMMARY_H
#define ORV_BENCH_SUMMARY_H

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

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

void PrintSummary(const std::map<std::string, Measured>& measured, const std::string& simdPath);

}  // namespace orv::bench

#endif  // ORV_BENCH_SUMMARY_H
