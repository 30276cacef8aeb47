// Throughput of every operation, through a plug-in and in the cipher's
// multi-block routines alone, with nothing but the standard library, the
// stand-in host and the cipher core, so it also runs where Google Benchmark
// is not at hand (the 32-bit DLL under Wine).
//   orvserpent_plugin_throughput [PLUGIN] [RUNS] [--sizes=BYTES,BYTES,...]
// "plug-in" is Encrypt or Decrypt on a host string through the stand-in host,
// a fresh result string per call (out of place); "kernel" is the multi-block
// routine beneath the mode layer on the same buffer (in place), as the peer
// libraries are usually measured. Every job of one size runs once per round,
// round after round, so that a drifting clock favours none; each job's
// median round is printed.
//
// The tool is linked with the very cipher library its plug-in was built
// from, so the block path it names is the one that library chooses here: a
// pinned build names its pin, and bench/run.sh checks it against the row.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/busy_caller.h"
#include "cipher/block_runs.h"
#include "cipher/serpent.h"
#include "standin_host/standin_host.h"

namespace {

using orv::bench::BusyCaller;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultRuns = 7;
constexpr double kSecondsPerRun = 0.1;
constexpr size_t kDefaultSizes[] = {size_t{1} << 20, size_t{64} << 10};

struct Operation {
  const char* name;  // one word, for the scripts that read the table
  bool encrypt;
  int32_t mode;
};

constexpr Operation kOperations[] = {{"ECB-encrypt", true, orv::bench::kModeEcb},
                                     {"ECB-decrypt", false, orv::bench::kModeEcb},
                                     {"CBC-encrypt", true, orv::bench::kModeCbc},
                                     {"CBC-decrypt", false, orv::bench::kModeCbc}};

std::string SampleBytes(size_t count, uint32_t seed) {
  std::string bytes(count, '\0');
  for (char& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<char>(seed >> 24);
  }
  return bytes;
}

// One measured unit of work, run `calls` times per round.
struct Job {
  std::function<void()> once;
  size_t calls = 1;
  std::vector<double> seconds;
};

double SecondsFor(const Job& job, size_t calls) {
  const Clock::time_point start = Clock::now();
  for (size_t i = 0; i < calls; ++i) job.once();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void Calibrate(Job* job) {
  job->once();  // the first call pays for first touches
  const double once = std::max(SecondsFor(*job, 1), 1e-7);
  job->calls = std::max<size_t>(1, static_cast<size_t>(kSecondsPerRun / once));
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The cipher's own multi-block routines on one aligned buffer, in place.
struct KernelBench {
  orv::KeyInstance key{};
  std::unique_ptr<uint8_t[]> storage;
  uint8_t* data = nullptr;
  uint8_t chain[16] = {};
};

std::function<void()> KernelCall(KernelBench* bench, const Operation& op, size_t bytes) {
  const size_t blocks = bytes / 16;
  uint8_t* d = bench->data;
  const orv::KeyInstance* key = &bench->key;
  uint8_t* chain = bench->chain;
  if (op.mode == orv::bench::kModeEcb) {
    if (op.encrypt) return [=] { orv::SerpentEncryptBlocks(d, d, blocks, key); };
    return [=] { orv::SerpentDecryptBlocks(d, d, blocks, key); };
  }
  if (op.encrypt) return [=] { orv::SerpentCbcEncryptBlocks(d, d, blocks, key->roundKeys, chain); };
  return [=] { orv::SerpentCbcDecryptBlocks(d, d, blocks, key, chain); };
}

std::unique_ptr<KernelBench> MakeKernelBench(const std::string& key, size_t bytes) {
  auto bench = std::make_unique<KernelBench>();
  std::string text(2 * key.size() + 1, '\0');
  orv::BytesToHex(reinterpret_cast<const uint8_t*>(key.data()), text.data(),
                  static_cast<int32_t>(key.size()));
  if (orv::PrepareKey(&bench->key, orv::DirEncrypt, static_cast<int32_t>(8 * key.size()),
                      text.c_str()) != 1)
    throw std::runtime_error("PrepareKey refused the key");
  bench->storage.reset(new uint8_t[bytes + 64]);
  const auto address = reinterpret_cast<uintptr_t>(bench->storage.get());
  bench->data = bench->storage.get() + ((64 - address % 64) % 64);
  const std::string sample = SampleBytes(bytes, 5);
  std::memcpy(bench->data, sample.data(), bytes);
  return bench;
}

// Every job of one size, interleaved; prints one line per operation.
bool MeasureSize(orv::standin::PluginHost& host, size_t bytes, int runs) {
  const std::string key = SampleBytes(16, 1);
  const std::string iv = SampleBytes(16, 2);
  const std::string data = SampleBytes(bytes, 3);
  std::vector<BusyCaller> sessions;
  std::vector<Job> pluginJobs, kernelJobs;
  std::unique_ptr<KernelBench> kernel = MakeKernelBench(key, bytes);
  sessions.reserve(std::size(kOperations));
  bool nil = false;
  for (const Operation& op : kOperations) {
    sessions.push_back(orv::bench::OpenBusyCaller(host, op.encrypt, op.mode, key, iv, data));
    BusyCaller* session = &sessions.back();
    pluginJobs.push_back({[session, &nil] { nil |= !orv::bench::RunPluginCall(*session); }, 1, {}});
    kernelJobs.push_back({KernelCall(kernel.get(), op, bytes), 1, {}});
  }
  for (Job& job : pluginJobs) Calibrate(&job);
  for (Job& job : kernelJobs) Calibrate(&job);
  for (int r = 0; r < runs; ++r) {
    for (size_t i = 0; i < pluginJobs.size(); ++i) {
      for (Job* job : {&pluginJobs[i], &kernelJobs[i]})
        job->seconds.push_back(SecondsFor(*job, job->calls) / static_cast<double>(job->calls));
    }
  }
  if (nil) {
    std::fprintf(stderr, "the plug-in answered nil\n");
    return false;
  }
  for (size_t i = 0; i < pluginJobs.size(); ++i) {
    std::printf("%-12s %8zu %9.1f %9.1f\n", kOperations[i].name, bytes,
                static_cast<double>(bytes) / Median(pluginJobs[i].seconds) / 1e6,
                static_cast<double>(bytes) / Median(kernelJobs[i].seconds) / 1e6);
  }
  return true;
}

int Run(const std::string& pluginPath, int runs, const std::vector<size_t>& sizes) {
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
  std::printf("plug-in: %s\n", pluginPath.c_str());
  std::printf("block path: %s\n", orv::ChosenBlockRunPath().name);
  std::printf(
      "# MB/s (10^6 bytes/s), 16-byte key, median of %d rounds; plug-in: through the stand-in\n"
      "# host, out of place; kernel: the multi-block routines alone, in place\n"
      "# operation     bytes   plug-in    kernel\n",
      runs);
  for (size_t bytes : sizes) {
    if (!MeasureSize(*loaded.host, bytes, runs)) return 1;
  }
  if (loaded.host->anyMisuse()) {
    std::fprintf(stderr, "the stand-in host saw misuse: %s\n",
                 loaded.host->misuse().front().c_str());
    return 1;
  }
  return 0;
}

// "--sizes=1048576,65536": whole blocks only.
bool ParseSizes(const char* text, std::vector<size_t>* sizes) {
  sizes->clear();
  while (*text) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (end == text || value == 0 || value % 16 != 0) return false;
    sizes->push_back(static_cast<size_t>(value));
    text = *end == ',' ? end + 1 : end;
    if (*end != ',' && *end != '\0') return false;
  }
  return !sizes->empty();
}

}  // namespace

int main(int argc, char** argv) {
#ifdef ORV_BENCH_PLUGIN_PATH
  std::string pluginPath = ORV_BENCH_PLUGIN_PATH;
#else
  std::string pluginPath;
#endif
  std::vector<size_t> sizes(std::begin(kDefaultSizes), std::end(kDefaultSizes));
  std::vector<std::string> positional;
  bool usable = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--sizes=", 8) == 0) {
      usable &= ParseSizes(argv[i] + 8, &sizes);
    } else {
      positional.push_back(argv[i]);
    }
  }
  if (!positional.empty()) pluginPath = positional[0];
  const int runs = positional.size() > 1 ? std::atoi(positional[1].c_str()) : kDefaultRuns;
  if (pluginPath.empty() || runs < 1 || positional.size() > 2 || !usable) {
    std::fprintf(stderr, "usage: %s PLUGIN [RUNS] [--sizes=BYTES,...] (whole blocks)\n", argv[0]);
    return 2;
  }
  try {
    return Run(pluginPath, runs, sizes);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed: %s\n", e.what());
    return 1;
  }
}
