// The same six leaks as AVX2 code (compiled with -mavx2); the masked store
// takes its mask from a vector register, as AVX2 has no mask registers.
#include "canary.h"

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

ORV_CANARY canary_avx2_row_by_add(const uint8_t* secret, uint8_t* out, const uint8_t* table) {
  __asm__ __volatile__(
      "vmovdqu (%[s]), %%ymm0\n\t"
      "vmovd %%xmm0, %%eax\n\t"
      "andl $15, %%eax\n\t"
      "shlq $6, %%rax\n\t"
      "addq %[t], %%rax\n\t"
      "vmovdqu (%%rax), %%ymm1\n\t"
      "vmovdqu %%ymm1, (%[o])\n\t"
      :
      : [s] "r"(secret), [o] "r"(out), [t] "r"(table)
      : "rax", "xmm0", "xmm1", "memory", "cc");
}

ORV_CANARY canary_avx2_spilled_lane(const uint8_t* secret, uint8_t* out, const uint8_t* table) {
  alignas(32) uint8_t spill[32];
  __asm__ __volatile__(
      "vmovdqu (%[s]), %%ymm0\n\t"
      "vmovdqu %%ymm0, %[spill]\n\t"
      "movl %[spill], %%eax\n\t"
      "andl $15, %%eax\n\t"
      "shlq $6, %%rax\n\t"
      "addq %[t], %%rax\n\t"
      "vmovdqu (%%rax), %%ymm1\n\t"
      "vmovdqu %%ymm1, (%[o])\n\t"
      : [spill] "=m"(spill)
      : [s] "r"(secret), [o] "r"(out), [t] "r"(table)
      : "rax", "xmm0", "xmm1", "memory", "cc");
}

ORV_CANARY canary_avx2_mask_store(const uint8_t* secret, uint8_t* out, const uint8_t*) {
  __asm__ __volatile__(
      "vmovdqu (%[s]), %%ymm0\n\t"
      "vpsrad $31, %%ymm0, %%ymm1\n\t"
      "vpmaskmovd %%ymm0, %%ymm1, (%[o])\n\t"
      :
      : [s] "r"(secret), [o] "r"(out)
      : "xmm0", "xmm1", "memory");
}

ORV_CANARY canary_avx2_convert_lea_load(const uint8_t* secret, uint8_t* out,
                                        const uint8_t* table) {
  __asm__ __volatile__(
      "vpmovzxbd (%[s]), %%ymm0\n\t"
      "vcvtdq2ps %%ymm0, %%ymm0\n\t"
      "vcvttss2si %%xmm0, %%eax\n\t"
      "andl $15, %%eax\n\t"
      "leaq (%[t],%%rax,4), %%rcx\n\t"
      "movl (%%rcx), %%edx\n\t"
      "movl %%edx, (%[o])\n\t"
      :
      : [s] "r"(secret), [o] "r"(out), [t] "r"(table)
      : "rax", "rcx", "rdx", "xmm0", "memory", "cc");
}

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
      : "rax", "rcx", "rdx", "xmm0", "memory", "cc");
}
