// The start and the end that every constant-time check program run under
// valgrind memcheck shares: outside valgrind the marks would check nothing,
// so the program refuses to run; "--canary" runs the planted leak that
// run_under_memcheck.sh must see reported instead of the check; a failed
// expectation is printed as it happens and fails the run.
#ifndef ORV_TESTS_CT_MEMCHECK_CHECK_H
#define ORV_TESTS_CT_MEMCHECK_CHECK_H

#include <cstdio>
#include <string>

#include "tests/ct/secret.h"

namespace orv::ct {

inline int gFailures = 0;

inline void Expect(bool ok, const std::string& what) {
  if (!ok) {
    std::printf("FAILED: %s\n", what.c_str());
    ++gFailures;
  }
}

// Runs `body(canary)` and reports "<name>: done" or "<name>: FAILED" (the
// canary's run reports nothing: what counts there is memcheck's log).
template <typename Body>
int RunMemcheckCheck(const char* name, int argc, char** argv, Body body) {
  if (!UnderValgrind()) {
    std::printf("must run under valgrind memcheck\n");
    return 2;
  }
  const bool canary = argc > 1 && std::string(argv[1]) == "--canary";
  body(canary);
  if (!canary) std::printf("%s: %s\n", name, gFailures ? "FAILED" : "done");
  return gFailures ? 1 : 0;
}

}  // namespace orv::ct

#endif  // ORV_TESTS_CT_MEMCHECK_CHECK_H
