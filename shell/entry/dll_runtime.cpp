// What the compiler's generated code asks of a C++ runtime, for the DLL,
// which links none: the guards of function-local statics and the array
// allocation of the object layer's key-text scratch. Only the DLL is built
// with this file; every other program keeps its C++ runtime's versions.
#include <cstdlib>
#include <new>

#include "shell/entry/init_guard.h"

extern "C" {

int __cxa_guard_acquire(int64_t* guard) { return orv::AcquireInitGuard(guard) ? 1 : 0; }
void __cxa_guard_release(int64_t* guard) { orv::ReleaseInitGuard(guard); }

}  // extern "C"

// The C heap, with the failure the caller already handles: a null pointer.
// C++ asks for a distinct block even for no bytes; malloc(0) may not give one.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
