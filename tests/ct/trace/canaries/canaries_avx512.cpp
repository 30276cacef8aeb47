// The six leaks an instruction-pattern audit let through, as AVX-512 code
// (compiled with -mavx512f -mavx512vl -mavx512dq). Registers named by the
// compiler where an address is formed, so that the same text builds for
// x86-64 and for 32-bit x86.
#include "tests/ct/trace/canaries/canary.h"

// A branch on data: one conditional branch, well within an audit's budget.
ORV_CANARY canary_avx512_branch(const uint8_t* secret, uint8_t* out, const uint8_t*) {
  __asm__ __volatile__(
      "vmovdqu32 (%[s]), %%zmm0\n\t"
      "vmovd %%xmm0, %%eax\n\t"
      "testb $1, %%al\n\t"
      "jz 1f\n\t"
      "vmovdqu32 %%zmm0, (%[o])\n\t"
      "1:\n\t"
      :
      : [s] "r"(secret), [o] "r"(out)
      : "eax", "xmm0", "memory", "cc");
}

// A table row picked by data: the row offset added to the base, then a load
// through the base alone, so no index register shows in the address.
ORV_CANARY canary_avx512_row_by_add(const uint8_t* secret, uint8_t* out, const uint8_t* table) {
  uintptr_t row;
  __asm__ __volatile__(
      "vmovdqu32 (%[s]), %%zmm0\n\t"
      "vmovd %%xmm0, %k[row]\n\t"
      "and $15, %k[row]\n\t"
      "shl $6, %[row]\n\t"
      "add %[t], %[row]\n\t"
      "vmovdqu32 (%[row]), %%zmm1\n\t"
      "vmovdqu32 %%zmm1, (%[o])\n\t"
      : [row] "=&r"(row)
      : [s] "r"(secret), [o] "r"(out), [t] "r"(table)
      : "xmm0", "xmm1", "memory", "cc");
}

// A vector lane spilled to the stack and reloaded as an address.
ORV_CANARY canary_avx512_spilled_lane(const uint8_t* secret, uint8_t* out, const uint8_t* table) {
  alignas(64) uint8_t spill[64];
  uintptr_t row;
  __asm__ __volatile__(
      "vmovdqu32 (%[s]), %%zmm0\n\t"
      "vmovdqu32 %%zmm0, %[spill]\n\t"
      "movl %[spill], %k[row]\n\t"
      "and $15, %k[row]\n\t"
      "shl $6, %[row]\n\t"
      "add %[t], %[row]\n\t"
      "vmovdqu32 (%[row]), %%zmm1\n\t"
      "vmovdqu32 %%zmm1, (%[o])\n\t"
      : [spill] "=m"(spill), [row] "=&r"(row)
      : [s] "r"(secret), [o] "r"(out), [t] "r"(table)
      : "xmm0", "xmm1", "memory", "cc");
}

// A mask made from data (each lane's sign) driving a masked store.
ORV_CANARY canary_avx512_mask_store(const uint8_t* secret, uint8_t* out, const uint8_t*) {
  __asm__ __volatile__(
      "vmovdqu32 (%[s]), %%zmm0\n\t"
      "vpmovd2m %%zmm0, %%k1\n\t"
      "vmovdqu32 %%zmm0, (%[o])%{%%k1%}\n\t"
      :
      : [s] "r"(secret), [o] "r"(out)
      : "xmm0", "k1", "memory");
}

// A lane converted to an integer, through lea into the address of a load.
ORV_CANARY canary_avx512_convert_lea_load(const uint8_t* secret, uint8_t* out,
                                          const uint8_t* table) {
  uintptr_t index;
  const uint8_t* address;
  uint32_t value;
  __asm__ __volatile__(
      "vpmovzxbd (%[s]), %%zmm0\n\t"
      "vcvtdq2ps %%zmm0, %%zmm0\n\t"
      "vcvttss2si %%xmm0, %k[i]\n\t"
      "and $15, %k[i]\n\t"
      "lea (%[t],%[i],4), %[p]\n\t"
      "movl (%[p]), %[v]\n\t"
      "movl %[v], (%[o])\n\t"
      : [i] "=&r"(index), [p] "=&r"(address), [v] "=&r"(value)
      : [s] "r"(secret), [o] "r"(out), [t] "r"(table)
      : "xmm0", "memory", "cc");
}

// A division whose operands are data: its time depends on them.
ORV_CANARY canary_avx512_divide(const uint8_t* secret, uint8_t* out, const uint8_t*) {
  __asm__ __volatile__(
      "vmovdqu32 (%[s]), %%zmm0\n\t"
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
