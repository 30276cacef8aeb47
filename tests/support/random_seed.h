// Seeds for randomised tests: printed so that a failure can be replayed with
// ORV_TEST_SEED=<seed>.
#ifndef ORV_TESTS_SUPPORT_RANDOM_SEED_H
#define ORV_TESTS_SUPPORT_RANDOM_SEED_H

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>

namespace orv::test {

inline uint32_t TestSeed(const std::string& testName) {
  uint32_t seed;
  if (const char* fixed = std::getenv("ORV_TEST_SEED")) {
    seed = static_cast<uint32_t>(std::strtoul(fixed, nullptr, 10));
  } else {
    seed = std::random_device{}();
  }
  std::cout << "[ seed     ] " << testName << ": ORV_TEST_SEED=" << seed << std::endl;
  return seed;
}

}  // namespace orv::test

#endif  // ORV_TESTS_SUPPORT_RANDOM_SEED_H
