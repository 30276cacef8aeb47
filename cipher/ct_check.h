// Hooks for the constant-time check. The check runs the code under valgrind
// memcheck with every secret marked undefined, so that any branch or memory
// index computed from a secret is reported. A value that is allowed to be
// public (a validity verdict, a result the caller receives anyway) passes
// through CtPublic, which tells memcheck that it is no longer secret. In
// every other build the hook is empty.
#ifndef ORV_CIPHER_CT_CHECK_H
#define ORV_CIPHER_CT_CHECK_H

#ifdef ORV_CT_CHECK
#include <valgrind/memcheck.h>
#endif

namespace orv {

template <typename T>
inline T CtPublic(T value) {
#ifdef ORV_CT_CHECK
  VALGRIND_MAKE_MEM_DEFINED(&value, sizeof value);
#endif
  return value;
}

}  // namespace orv

#endif  // ORV_CIPHER_CT_CHECK_H
