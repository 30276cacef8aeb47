// What the processor offers, asked anew at each call (the block path, chosen
// once, keeps the answer). Plain predicates that exist on every platform;
// they answer false where the instruction set does not apply.
#ifndef ORV_CIPHER_CPU_FEATURES_H
#define ORV_CIPHER_CPU_FEATURES_H

#include <cstdint>

namespace orv {

bool CpuHasSse2();
// AVX2 in the processor and 256-bit register state enabled by the system.
bool CpuHasAvx2();
// BMI1 and BMI2 (CPUID leaf 7 EBX bits 3 and 8): andn, rorx and friends on
// general-purpose registers, which need no system support.
bool CpuHasBmi1AndBmi2();
// AVX-512F and AVX-512VL in the processor, and the system saving XMM, YMM,
// opmask and both halves of the ZMM state (XCR0 bits 1, 2, 5, 6 and 7).
bool CpuHasAvx512();

// The decision behind CpuHasAvx512, on the raw bits: CPUID leaf 1 ECX,
// leaf 7 (subleaf 0) EBX, and XCR0 (read only when OSXSAVE is set).
bool Avx512Usable(uint32_t leaf1Ecx, uint32_t leaf7Ebx, uint64_t xcr0);

}  // namespace orv

#endif  // ORV_CIPHER_CPU_FEATURES_H
