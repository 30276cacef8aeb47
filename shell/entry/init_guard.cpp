#include "shell/entry/init_guard.h"

namespace orv {
namespace {

unsigned char* DoneFlag(int64_t* guard) { return reinterpret_cast<unsigned char*>(guard); }
unsigned char* BusyFlag(int64_t* guard) { return reinterpret_cast<unsigned char*>(guard) + 1; }

void PauseBriefly() {
#if defined(__i386__) || defined(__x86_64__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

bool AcquireInitGuard(int64_t* guard) {
  unsigned char* done = DoneFlag(guard);
  unsigned char* busy = BusyFlag(guard);
  for (;;) {
    if (__atomic_load_n(done, __ATOMIC_ACQUIRE) != 0) return false;
    if (__atomic_exchange_n(busy, 1, __ATOMIC_ACQUIRE) == 0) {
      // Another thread may have finished between the two reads.
      if (__atomic_load_n(done, __ATOMIC_ACQUIRE) == 0) return true;
      __atomic_store_n(busy, 0, __ATOMIC_RELEASE);
      return false;
    }
    // The statics the plug-in has are CPU feature probes of a few hundred
    // cycles: spinning costs less than any wait the system offers, and
    // needs no import.
    PauseBriefly();
  }
}

void ReleaseInitGuard(int64_t* guard) {
  __atomic_store_n(DoneFlag(guard), 1, __ATOMIC_RELEASE);
  __atomic_store_n(BusyFlag(guard), 0, __ATOMIC_RELEASE);
}

}  // namespace orv
