// Encrypt throughput through a plug-in, ECB against CBC on 1 MiB, with
// nothing but the standard library and the stand-in host, so it also runs
// where Google Benchmark is not at hand (the 32-bit DLL under Wine).
//   orvserpent_plugin_throughput [PLUGIN] [RUNS]
// ECB runs several blocks at once when a SIMD path was selected; CBC
// encryption cannot, so the ratio shows whether the plug-in found one.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/plugin_session.h"
#include "standin_host/standin_host.h"

namespace {

using orv::bench::PluginSession;
using Clock = std::chrono::steady_clock;

constexpr size_t kBytes = size_t{1} << 20;
constexpr int kDefaultRuns = 7;
constexpr double kSecondsPerRun = 0.25;

std::string SampleBytes(size_t count, uint32_t seed) {
  std::string bytes(count, '\0');
  for (char& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<char>(seed >> 24);
  }
  return bytes;
}

double SecondsFor(PluginSession& session, size_t calls) {
  const Clock::time_point start = Clock::now();
  for (size_t i = 0; i < calls; ++i) {
    if (!orv::bench::RunPluginCall(session)) throw std::runtime_error("the plug-in answered nil");
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

size_t CallsPerRun(PluginSession& session) {
  const double once = std::max(SecondsFor(session, 1), 1e-6);
  return std::max<size_t>(1, static_cast<size_t>(kSecondsPerRun / once));
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int Run(const std::string& pluginPath, int runs) {
  orv::standin::HostOptions options;
  // The test aid, the wipe and fresh memory per string are the host's work,
  // not the plug-in's.
  options.fillFreshStrings = false;
  options.wipeOnRelease = false;
  options.recycleStringStorage = true;
  orv::standin::LoadResult loaded = orv::standin::LoadPlugin(pluginPath, options);
  if (!loaded.host) {
    std::fprintf(stderr, "cannot load %s: %s\n", pluginPath.c_str(), loaded.error.c_str());
    return 1;
  }
  const std::string key = SampleBytes(16, 1);
  const std::string iv = SampleBytes(16, 2);
  const std::string data = SampleBytes(kBytes, 3);
  std::vector<double> ecb, cbc;
  {
    PluginSession ecbSession =
        orv::bench::OpenPluginSession(*loaded.host, true, orv::standin::kModeEcb, key, iv, data);
    PluginSession cbcSession =
        orv::bench::OpenPluginSession(*loaded.host, true, orv::standin::kModeCbc, key, iv, data);
    const size_t ecbCalls = CallsPerRun(ecbSession);
    const size_t cbcCalls = CallsPerRun(cbcSession);
    // Alternating the two keeps a drifting clock from favouring either.
    for (int r = 0; r < runs; ++r) {
      ecb.push_back(static_cast<double>(ecbCalls * kBytes) / SecondsFor(ecbSession, ecbCalls) /
                    1e6);
      cbc.push_back(static_cast<double>(cbcCalls * kBytes) / SecondsFor(cbcSession, cbcCalls) /
                    1e6);
    }
  }
  if (loaded.host->anyMisuse()) {
    std::fprintf(stderr, "the stand-in host saw misuse: %s\n",
                 loaded.host->misuse().front().c_str());
    return 1;
  }
  const double ecbRate = Median(ecb);
  const double cbcRate = Median(cbc);
  std::printf("plug-in: %s\n", pluginPath.c_str());
  std::printf(
      "Encrypt through the plug-in, 1 MiB, 16-byte key, median of %d runs (MB/s = 10^6 bytes/s)\n",
      runs);
  std::printf("  ECB  %8.1f MB/s\n", ecbRate);
  std::printf("  CBC  %8.1f MB/s\n", cbcRate);
  std::printf("  ECB/CBC ratio  %.2f\n", ecbRate / cbcRate);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef ORV_BENCH_PLUGIN_PATH
  std::string pluginPath = ORV_BENCH_PLUGIN_PATH;
#else
  std::string pluginPath;
#endif
  if (argc > 1) pluginPath = argv[1];
  const int runs = argc > 2 ? std::atoi(argv[2]) : kDefaultRuns;
  if (pluginPath.empty() || runs < 1) {
    std::fprintf(stderr, "usage: %s PLUGIN [RUNS]\n", argv[0]);
    return 2;
  }
  try {
    return Run(pluginPath, runs);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed: %s\n", e.what());
    return 1;
  }
}
