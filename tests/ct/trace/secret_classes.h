// The secrets each traced call runs with, one class per run of the subject:
// a baseline and the classes compared against it. Shared by the subject
// programs (which fill keys, IVs and data with them) and the tracer (which
// names them in its reports). Plain C++: the subject is built for Windows
// too.
#ifndef ORV_CT_TRACE_SECRET_CLASSES_H
#define ORV_CT_TRACE_SECRET_CLASSES_H

#include <cstddef>
#include <cstdint>

namespace orv::trace {

constexpr const char* kSecretClassNames[] = {
    "baseline (random)", "all-zero",     "all-one",      "other random",
    "one bit flipped",   "all digits 9", "all digits A",
};
constexpr int kSecretClassCount = sizeof kSecretClassNames / sizeof kSecretClassNames[0];

// `stream` tells apart the secrets of one call (key, IV, data), so that
// random ones differ from each other.
inline void FillSecret(uint8_t* bytes, size_t count, int secretClass, uint32_t stream) {
  uint32_t state = 0x9E3779B9u * (stream + 1) + (secretClass == 3 ? 0x51ED270Bu : 0);
  for (size_t i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    const uint8_t random = static_cast<uint8_t>(state >> 24);
    switch (secretClass) {
      case 1:
        bytes[i] = 0x00;
        break;
      case 2:
        bytes[i] = 0xFF;
        break;
      case 5:
        bytes[i] = 0x99;
        break;  // the key text's digits at the end of 0-9
      case 6:
        bytes[i] = 0xAA;
        break;  // and at the start of A-F
      default:
        bytes[i] = random;
        break;
    }
  }
  if (secretClass == 4 && count > 0) bytes[count / 2] ^= 0x01;
}

// What the subject hands the tracer at each traced call, at the address in
// the accumulator when it executes int3. Fixed-size fields, the same in a
// 32-bit and a 64-bit subject.
struct TraceMark {
  uint64_t routine;  // entry address of the call that follows
  uint64_t label;    // address of a NUL-terminated name of the case
};

}  // namespace orv::trace

#endif  // ORV_CT_TRACE_SECRET_CLASSES_H
