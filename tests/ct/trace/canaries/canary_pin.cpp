// A module that chooses its code from CPUID, as the plug-in chooses CBC
// encryption's variant: with BMI1 and BMI2 it runs clean code, without them
// a fallback with a branch on data. Only a trace that hides BMI from the
// module runs, and so catches, the fallback.
#include <cpuid.h>

#include "tests/ct/trace/canaries/canary.h"

namespace {

bool HasBmi1AndBmi2() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  const unsigned bmi1 = 1u << 3, bmi2 = 1u << 8;
  return (b & (bmi1 | bmi2)) == (bmi1 | bmi2);
}

__attribute__((noinline)) void CopyPlain(const uint8_t* secret, uint8_t* out) {
  for (int i = 0; i < 16; ++i) out[i] = secret[i];
}

__attribute__((noinline)) void CopyWithBranch(const uint8_t* secret, uint8_t* out) {
  __asm__ __volatile__(
      "movzbl (%[s]), %%eax\n\t"
      "testb $1, %%al\n\t"
      "jz 1f\n\t"
      "movb %%al, (%[o])\n\t"
      "1:\n\t"
      :
      : [s] "r"(secret), [o] "r"(out)
      : "eax", "memory", "cc");
}

}  // namespace

ORV_CANARY canary_pin_portable_branch(const uint8_t* secret, uint8_t* out, const uint8_t*) {
  if (HasBmi1AndBmi2()) {
    CopyPlain(secret, out);
  } else {
    CopyWithBranch(secret, out);
  }
}
