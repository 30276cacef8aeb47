// Before anything is timed: every library and our plug-in must turn the same
// plaintext into the same ciphertext and back, or the table would compare
// different work.
#ifndef ORV_BENCH_CROSS_CHECK_H
#define ORV_BENCH_CROSS_CHECK_H

#include <string>

namespace orv::bench {

// Empty when all agree; otherwise one line per disagreement.
std::string CrossCheckAll();

}  // namespace orv::bench

#endif  // ORV_BENCH_CROSS_CHECK_H
