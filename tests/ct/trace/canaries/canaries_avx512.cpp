// The six leaks an instruction-pattern audit let through, as AVX-512 code
// (compiled with -mavx512f -mavx512vl -mavx512dq).
#include "canary.h"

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
      : "rax", "xmm0", "memory", "cc");
}

// A table row picked by data: the row offset added to the base, then a load
// through the base alone, so no index register shows in the address.
ORV_CANARY canary_avx512_row_by_add(const uint8_t* secret, uint8_t* out, const uint8_t* table) {
  __asm__ __volatile__(
      "vmovdqu32 (%[s]), %%zmm0\n\t"
      "vmovd %%xmm0, %%eax\n\t"
      "andl $15, %%eax\n\t"
      "shlq $6, %%rax\n\t"
      "addq %[t], %%rax\n\t"
      "vmovdqu32 (%%rax), %%zmm1\n\t"
      "vmovdqu32 %%zmm1, (%[o])\n\t"
      :
      : [s] "r"(secret), [o] "r"(out), [t] "r"(table)
      : "rax", "xmm0", "xmm1", "memory", "cc");
}

// A vector lane spilled to the stack and reloaded as an address.
ORV_CANARY canary_avx512_spilled_lane(const uint8_t* secret, uint8_t* out, const uint8_t* table) {
  alignas(64) uint8_t spill[64];
  __asm__ __volatile__(
      "vmovdqu32 (%[s]), %%zmm0\n\t"
      "vmovdqu32 %%zmm0, %[spill]\n\t"
      "movl %[spill], %%eax\n\t"
      "andl $15, %%eax\n\t"
      "shlq $6, %%rax\n\t"
      "addq %[t], %%rax\n\t"
      "vmovdqu32 (%%rax), %%zmm1\n\t"
      "vmovdqu32 %%zmm1, (%[o])\n\t"
      : [spill] "=m"(spill)
      : [s] "r"(secret), [o] "r"(out), [t] "r"(table)
      : "rax", "xmm0", "xmm1", "memory", "cc");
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
  __asm__ __volatile__(
      "vpmovzxbd (%[s]), %%zmm0\n\t"
      "vcvtdq2ps %%zmm0, %%zmm0\n\t"
      "vcvttss2si %%xmm0, %%eax\n\t"
      "andl $15, %%eax\n\t"
      "leaq (%[t],%%rax,4), %%rcx\n\t"
      "movl (%%rcx), %%edx\n\t"
      "movl %%edx, (%[o])\n\t"
      :
      : [s] "r"(secret), [o] "r"(out), [t] "r"(table)
      : "rax", "rcx", "rdx", "xmm0", "memory", "cc");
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
      : "rax", "rcx", "rdx", "xmm0", "memory", "cc");
}
