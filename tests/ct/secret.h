// Marking secrets for the constant-time check. Under valgrind memcheck a
// value marked secret counts as undefined, so any branch or memory address
// computed from it is reported; Public() marks a result defined again where
// it becomes public (a result handed to the caller, a verdict).
#ifndef ORV_TESTS_CT_SECRET_H
#define ORV_TESTS_CT_SECRET_H

#include <valgrind/memcheck.h>

#include <cstddef>

namespace orv::ct {

inline void Secret(const void* p, size_t n) { VALGRIND_MAKE_MEM_UNDEFINED(p, n); }
inline void Public(const void* p, size_t n) { VALGRIND_MAKE_MEM_DEFINED(p, n); }
inline bool UnderValgrind() { return RUNNING_ON_VALGRIND != 0; }

}  // namespace orv::ct

#endif  // ORV_TESTS_CT_SECRET_H
