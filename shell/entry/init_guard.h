// One-time initialisation of function-local statics, as the compiler's
// generated code asks for it. The DLL links no C++ runtime, so it brings its
// own; the logic lives here under plain names so that a test program, which
// has the runtime's versions, can call it too.
#ifndef ORV_SHELL_INIT_GUARD_H
#define ORV_SHELL_INIT_GUARD_H

#include <cstdint>

namespace orv {

// The guard is the compiler's 64-bit object beside each static. Its first
// byte, which the inline fast path reads, turns non-zero once the static is
// initialised; the second byte marks an initialisation under way.
//
// Returns true when the caller must initialise the static now and then call
// ReleaseInitGuard; false when it is already initialised. A thread that
// finds another initialising waits for it, so exactly one thread runs the
// initialiser and every other sees its result.
bool AcquireInitGuard(int64_t* guard);

// Marks the static initialised and lets waiting threads through.
void ReleaseInitGuard(int64_t* guard);

}  // namespace orv

#endif  // ORV_SHELL_INIT_GUARD_H
