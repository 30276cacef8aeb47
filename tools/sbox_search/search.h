// What every mode's search does around its own construction: workers with
// seeds of their own, a fixed number of restarts each, and the best verified
// circuit kept, ties broken by worker order, so that a run gives the same
// file on any machine whatever the thread timing.
#ifndef SBOX_SEARCH_SEARCH_H
#define SBOX_SEARCH_SEARCH_H

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "tools/sbox_search/circuit.h"

namespace sbox_search {

// The machine is shared: workers take turns on at most kThreads threads.
constexpr int kThreads = 4;

// A found circuit beats the best so far if it has the lower cost (any
// ordered value: a number or a tuple of criteria); an empty one, which means
// nothing was found, never wins.
template <typename C, typename Cost>
bool Better(const C& a, const C& b, Cost cost) {
  return !a.gates.empty() && (b.gates.empty() || cost(a) < cost(b));
}

// Runs work(w) for every worker and keeps the lowest cost in worker order.
template <typename Work, typename Cost>
auto BestOfWorkers(int workers, Work work, Cost cost) {
  using Result = decltype(work(0));
  std::vector<Result> found(workers);
  std::atomic<int> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < std::min(workers, kThreads); ++t)
    threads.emplace_back([&] {
      for (int w; (w = next++) < workers;) found[w] = work(w);
    });
  for (auto& t : threads) t.join();
  Result best;
  for (const Result& c : found)
    if (Better(c, best, cost)) best = c;
  return best;
}

inline Rng WorkerRng(uint64_t seed) { return Rng{seed * 0x9E3779B97F4A7C15ull + 1}; }

// The search of the restarting modes for one circuit: worker w of `workers`
// seeds its generator from seed + w and makes `restarts` candidates with
// candidate(targets, rng); the verified one of the lowest cost wins.
template <typename Candidate, typename Cost>
auto BestOfRestarts(const Table& table, uint64_t seed, int workers, int restarts,
                    Candidate candidate, Cost cost) {
  const std::array<Truth, 4> targets = OutputTruths(table);
  return BestOfWorkers(
      workers,
      [&](int w) {
        Rng rng = WorkerRng(seed + static_cast<uint64_t>(w));
        decltype(candidate(targets, rng)) best;
        for (int r = 0; r < restarts; ++r) {
          auto c = candidate(targets, rng);
          if (Verify(c, table) && Better(c, best, cost)) best = c;
        }
        return best;
      },
      cost);
}

}  // namespace sbox_search

#endif  // SBOX_SEARCH_SEARCH_H
