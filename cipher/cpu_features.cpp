/*
 * Answers whether vector and bit-manipulation instructions can be used, from CPUID feature bits
 * and, for AVX2 and AVX-512, from the register state the system has enabled in XCR0. Both
 * conditions matter: a processor may have the instructions while the system does not save the
 * wider registers. Builds for other architectures answer false throughout.
 */
#include "cipher/cpu_features.h"

#include <cstdint>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace orv {

bool Avx512Usable(uint32_t leaf1Ecx, uint32_t leaf7Ebx, uint64_t xcr0) {
  const bool osxsave = leaf1Ecx & (1u << 27);
  const bool avx512f = leaf7Ebx & (1u << 16);
  const bool avx512vl = leaf7Ebx & (1u << 31);
  // XMM, YMM, opmask, upper halves of ZMM0-15, and ZMM16-31.
  const uint64_t zmmState = 0x2 | 0x4 | 0x20 | 0x40 | 0x80;
  // The mask is 0xE6 and all of its bits must be set: an XCR0 of 0xE7 passes, while 0x07, with XMM
  // and YMM state alone, fails.
  return osxsave && avx512f && avx512vl && (xcr0 & zmmState) == zmmState;
}

#if defined(__i386__) || defined(__x86_64__)
namespace {

struct CpuidResult {
  unsigned a, b, c, d;
};

bool Cpuid(unsigned leaf, unsigned subleaf, CpuidResult* r) {
  // Asking for a leaf above the maximum can return another leaf's data, whose bits would be
  // misread as features.
  if (static_cast<unsigned>(__get_cpuid_max(0, nullptr)) < leaf) return false;
  __cpuid_count(leaf, subleaf, r->a, r->b, r->c, r->d);
  return true;
}

// XGETBV through its encoding, so no compiler target flag is needed here.
uint64_t ReadXcr0() {
  unsigned lo, hi;
  __asm__ __volatile__(".byte 0x0f, 0x01, 0xd0" : "=a"(lo), "=d"(hi) : "c"(0));
  return (uint64_t{hi} << 32) | lo;
}

}  // namespace

bool CpuHasAvx2() {
  CpuidResult leaf1, leaf7;
  if (!Cpuid(1, 0, &leaf1) || !Cpuid(7, 0, &leaf7)) return false;
  const bool osxsave = leaf1.c & (1u << 27);
  const bool avx = leaf1.c & (1u << 28);
  const bool avx2 = leaf7.b & (1u << 5);
  // Returning here also keeps ReadXcr0 from running without OSXSAVE.
  if (!osxsave || !avx || !avx2) return false;
  const uint64_t sseAndAvxState = 0x6;  // XMM and YMM state saved by the OS
  return (ReadXcr0() & sseAndAvxState) == sseAndAvxState;
}

bool CpuHasAvx512() {
  CpuidResult leaf1, leaf7;
  if (!Cpuid(1, 0, &leaf1) || !Cpuid(7, 0, &leaf7)) return false;
  // XGETBV faults unless the system set OSXSAVE.
  const bool osxsave = leaf1.c & (1u << 27);
  return osxsave && Avx512Usable(leaf1.c, leaf7.b, ReadXcr0());
}

// These instructions use general-purpose registers, so no XCR0 check is needed.
bool CpuHasBmi1AndBmi2() {
  CpuidResult leaf7;
  const uint32_t bmi1 = 1u << 3, bmi2 = 1u << 8;
  return Cpuid(7, 0, &leaf7) && (leaf7.b & (bmi1 | bmi2)) == (bmi1 | bmi2);
}

bool CpuHasSse2() {
  CpuidResult leaf1;
  return Cpuid(1, 0, &leaf1) && (leaf1.d & (1u << 26));
}

#else

bool CpuHasSse2() { return false; }
bool CpuHasBmi1AndBmi2() { return false; }
bool CpuHasAvx2() { return false; }
bool CpuHasAvx512() { return false; }

#endif

}  // namespace orv
