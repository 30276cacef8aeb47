// The guards the DLL gives function-local statics in place of the C++
// runtime's: one initialisation, seen complete by every thread.
#include "shell/entry/init_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace orv {
namespace {

TEST(InitGuard, InitialisesOnceThenReportsDone) {
  int64_t guard = 0;
  ASSERT_TRUE(AcquireInitGuard(&guard));
  ReleaseInitGuard(&guard);
  // The compiler's inline fast path skips the call when the first byte is set.
  EXPECT_NE(*reinterpret_cast<unsigned char*>(&guard), 0);
  EXPECT_FALSE(AcquireInitGuard(&guard));
  EXPECT_FALSE(AcquireInitGuard(&guard));
}

// Threads released together on one guard: exactly one runs the slow
// initialiser, and none goes on before the value is in place.
TEST(InitGuard, ConcurrentFirstUsesWaitForTheOneInitialiser) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    int64_t guard = 0;
    int value = 0;  // written only under the guard, as a static would be
    std::atomic<int> initialisers{0};
    std::atomic<bool> go{false};
    std::vector<int> seen(kThreads, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        while (!go.load()) std::this_thread::yield();
        if (AcquireInitGuard(&guard)) {
          initialisers.fetch_add(1);
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          value = 42;
          ReleaseInitGuard(&guard);
        }
        seen[t] = value;
      });
    }
    go.store(true);
    for (std::thread& thread : threads) thread.join();
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(initialisers.load(), 1);
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t], 42) << "thread " << t;
  }
}

}  // namespace
}  // namespace orv
