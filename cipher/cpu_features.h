// What the processor offers, asked once. Plain predicates that exist on
// every platform; they answer false where the instruction set does not apply.
#ifndef ORV_CIPHER_CPU_FEATURES_H
#define ORV_CIPHER_CPU_FEATURES_H

namespace orv {

bool CpuHasSse2();
// AVX2 in the processor and 256-bit register state enabled by the system.
bool CpuHasAvx2();

}  // namespace orv

#endif  // ORV_CIPHER_CPU_FEATURES_H
