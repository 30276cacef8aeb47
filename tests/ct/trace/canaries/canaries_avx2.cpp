// The same six leaks as AVX2 code (compiled with -mavx2); the masked store
// takes its mask from a vector register, as AVX2 has no mask registers.
#include "tests/ct/trace/canaries/canary.h"

// vptest sets the zero flag only if all 32 secret bytes are zero; the jump then skips the store,
// so control flow depends on the secret.
ORV_CANARY canary_avx2_branch(const uint8_t* secret, uint8_t* out, const uint8_t*) {
  __asm__ __volatile__(
      "vmovdqu (%[s]), %%ymm0\n\t"
      "vptest %%ymm0, %%ymm0\n\t"
      "jz 1f\n\t"
      "vmovdqu %%ymm0, (%[o])\n\t"
      "1:\n\t"
      :
      : [s] "r"(secret), [o] "r"(out)
      : "xmm0", "memory", "cc");
}

// The low four secret bits pick one of 16 rows of 64 bytes: a first byte of 0x23 gives row 3,
// loaded from table + 192. The early clobber keeps row out of the table's register, which is read
// later.
ORV_CANARY canary_avx2_row_by_add(const uint8_t* secret, uint8_t* out, const uint8_t* table) {
  uintptr_t row;
  __asm__ __volatile__(
      "vmovdqu (%[s]), %%ymm0\n\t"
      "vmovd %%xmm0, %k[row]\n\t"
      "and $15, %k[row]\n\t"
      "shl $6, %[row]\n\t"
      "add %[t], %[row]\n\t"
      "vmovdqu (%[row]), %%ymm1\n\t"
      "vmovdqu %%ymm1, (%[o])\n\t"
      : [row] "=&r"(row)
      : [s] "r"(secret), [o] "r"(out), [t] "r"(table)
      : "xmm0", "xmm1", "memory", "cc");
}

// The same row lookup, but the secret reaches the index through a stack store and reload instead
// of a direct register move.
ORV_CANARY canary_avx2_spilled_lane(const uint8_t* secret, uint8_t* out, const uint8_t* table) {
  alignas(32) uint8_t spill[32];
  uintptr_t row;
  __asm__ __volatile__(
      "vmovdqu (%[s]), %%ymm0\n\t"
      "vmovdqu %%ymm0, %[spill]\n\t"
      "movl %[spill], %k[row]\n\t"
      "and $15, %k[row]\n\t"
      "shl $6, %[row]\n\t"
      "add %[t], %[row]\n\t"
      "vmovdqu (%[row]), %%ymm1\n\t"
      "vmovdqu %%ymm1, (%[o])\n\t"
      : [spill] "=m"(spill), [row] "=&r"(row)
      : [s] "r"(secret), [o] "r"(out), [t] "r"(table)
      : "xmm0", "xmm1", "memory", "cc");
}

// The shift copies each lane's sign bit across its mask. A lane of 0x80000001 is stored, while
// 0x7FFFFFFF leaves its four output bytes untouched, so the secret decides which bytes are
// written.
ORV_CANARY canary_avx2_mask_store(const uint8_t* secret, uint8_t* out, const uint8_t*) {
  __asm__ __volatile__(
      "vmovdqu (%[s]), %%ymm0\n\t"
      "vpsrad $31, %%ymm0, %%ymm1\n\t"
      "vpmaskmovd %%ymm0, %%ymm1, (%[o])\n\t"
      :
      : [s] "r"(secret), [o] "r"(out)
      : "xmm0", "xmm1", "memory");
}

// Bytes convert to float and back exactly, so a first byte of 27 gives index 11 and address table
// + 44. lea forms the address, leaving the load a plain register operand.
ORV_CANARY canary_avx2_convert_lea_load(const uint8_t* secret, uint8_t* out, const uint8_t* table) {
  uintptr_t index;
  const uint8_t* address;
  uint32_t value;
  __asm__ __volatile__(
      "vpmovzxbd (%[s]), %%ymm0\n\t"
      "vcvtdq2ps %%ymm0, %%ymm0\n\t"
      "vcvttss2si %%xmm0, %k[i]\n\t"
      "and $15, %k[i]\n\t"
      "lea (%[t],%[i],4), %[p]\n\t"
      "movl (%[p]), %[v]\n\t"
      "movl %[v], (%[o])\n\t"
      : [i] "=&r"(index), [p] "=&r"(address), [v] "=&r"(value)
      : [s] "r"(secret), [o] "r"(out), [t] "r"(table)
      : "xmm0", "memory", "cc");
}

// The leak is the divide's operand-dependent time, with no secret branch or address. Setting bit 0
// rules out a zero divisor: 4 becomes 5, and the quotient is 0x33333333.
ORV_CANARY canary_avx2_divide(const uint8_t* secret, uint8_t* out, const uint8_t*) {
  __asm__ __volatile__(
      "vmovdqu (%[s]), %%ymm0\n\t"
      "vmovd %%xmm0, %%ecx\n\t"
      "orl $1, %%ecx\n\t"
      "movl $0xFFFFFFFF, %%eax\n\t"
      "xorl %%edx, %%edx\n\t"
      "divl %%ecx\n\t"
      "movl %%eax, (%[o])\n\t"
      :
      : [s] "r"(secret), [o] "r"(out)
      : "eax", "ecx", "edx", "xmm0", "memory", "cc");
}
