// Leaks in plain scalar code.
#include <cstddef>
#include <cstring>

#include "tests/ct/trace/canaries/canary.h"

// A secret-indexed table read, the classic cache leak. The compiler keeps
// it a table read: nothing else computes an arbitrary byte-to-byte mapping.
ORV_CANARY canary_scalar_table(const uint8_t* secret, uint8_t* out, const uint8_t* table) {
  for (int i = 0; i < 16; ++i) out[i] = table[secret[i]];
}

// A copy out of the module from a row picked by a secret nibble: only the
// copy's source address shows it, and the copy runs outside the module.
// Through a volatile pointer, so that the compiler calls the library's copy
// rather than inlining one.
void* (*volatile gCopy)(void*, const void*, size_t) = std::memcpy;
ORV_CANARY canary_scalar_copy_row(const uint8_t* secret, uint8_t* out, const uint8_t* table) {
  gCopy(out, table + 64 * (secret[0] & 15), 64);
}

// A branch only one value of one byte takes: 0x5A in any of the first 16
// bytes, which none of the fixed secret classes holds there.
ORV_CANARY canary_scalar_rare_byte(const uint8_t* secret, uint8_t* out, const uint8_t*) {
  for (int i = 0; i < 16; ++i) {
    __asm__ __volatile__(
        "cmpb $0x5a, (%[s])\n\t"
        "jne 1f\n\t"
        "movb $1, (%[o])\n\t"
        "1:\n\t"
        :
        : [s] "r"(secret + i), [o] "r"(out)
        : "memory", "cc");
  }
}

// A rotate by a count from data: the instruction and its addresses are the
// same whatever the count, only its operand (timed on some cores) differs.
ORV_CANARY canary_scalar_rotate_by_data(const uint8_t* secret, uint8_t* out, const uint8_t*) {
  __asm__ __volatile__(
      "movzbl (%[s]), %%ecx\n\t"
      "movl $0x12345678, %%eax\n\t"
      "roll %%cl, %%eax\n\t"
      "movl %%eax, (%[o])\n\t"
      :
      : [s] "r"(secret), [o] "r"(out)
      : "eax", "ecx", "memory", "cc");
}
