// Fast reproducible filler for inputs of hundreds of mebibytes, where a
// standard engine per byte would dominate the test's time. A xorshift64
// sequence: every byte depends on the state, so misplaced or repeated
// blocks show.
#ifndef ORV_TESTS_SUPPORT_PSEUDO_RANDOM_H
#define ORV_TESTS_SUPPORT_PSEUDO_RANDOM_H

#include <cstddef>
#include <cstdint>

namespace orv::test {

inline void FillPseudoRandom(char* bytes, size_t count, uint64_t state = 0x9E3779B97F4A7C15u) {
  for (size_t i = 0; i < count; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    bytes[i] = static_cast<char>(state);
  }
}

}  // namespace orv::test

#endif  // ORV_TESTS_SUPPORT_PSEUDO_RANDOM_H
