// The host's own wipe, for memory it frees that held secrets: key strings,
// data strings, objects whose instance data holds round keys. (The host
// never includes plug-in headers, so it does not borrow the plug-in's.)
#ifndef ORV_HOST_WIPE_MEMORY_H
#define ORV_HOST_WIPE_MEMORY_H

#include <cstddef>
#include <cstring>

namespace orv::standin {

inline void WipeMemory(void* data, std::size_t size) {
  if (size == 0) return;
  std::memset(data, 0, size);
#if defined(__GNUC__)
  // Tells the compiler the zeroes may be read, so the memset before a free
  // is not dropped as a dead store.
  __asm__ __volatile__("" : : "r"(data) : "memory");
#endif
}

}  // namespace orv::standin

#endif  // ORV_HOST_WIPE_MEMORY_H
