#include <cstring>

#include "cipher/serpent.h"

namespace orv {

void SecureWipe(void* data, size_t size) {
  if (size == 0) return;
#if defined(__GNUC__)
  std::memset(data, 0, size);
  // The barrier claims the zeroed bytes may be read, so the compiler cannot
  // drop the memset as a dead store before a free.
  __asm__ __volatile__("" : : "r"(data) : "memory");
#else
  volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
  while (size--) *bytes++ = 0;
#endif
}

}  // namespace orv
