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

// Class 3 is random afresh in every run of the tracer, from a seed it
// prints (and takes back, --seed, to repeat a run).
constexpr const char* kSecretClassNames[] = {
    "baseline (random)", "all-zero",     "all-one",      "fresh random",
    "one bit flipped",   "all digits 9", "all digits A",
};
constexpr int kSecretClassCount = sizeof kSecretClassNames / sizeof kSecretClassNames[0];
constexpr int kFreshRandomClass = 3;

// A subject's class argument: "<class>:<seed>" (the seed counts for the
// fresh random class only) or "<class>".
struct SecretClass {
  int number = 0;
  uint32_t seed = 0;
};

inline SecretClass ParseSecretClass(const char* text) {
  SecretClass parsed;
  const char* at = text;
  while (*at >= '0' && *at <= '9') parsed.number = 10 * parsed.number + (*at++ - '0');
  if (*at++ == ':') {
    while (*at >= '0' && *at <= '9')
      parsed.seed = 10u * parsed.seed + static_cast<uint32_t>(*at++ - '0');
  }
  return parsed;
}

// `stream` tells apart the secrets of one call (key, IV, data), so that
// random ones differ from each other.
inline void FillSecret(uint8_t* bytes, size_t count, SecretClass secretClass, uint32_t stream) {
  const bool fresh = secretClass.number == kFreshRandomClass;
  uint32_t state = 0x9E3779B9u * (stream + 1) + (fresh ? 0x51ED270Bu * (secretClass.seed + 1) : 0);
  for (size_t i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    const uint8_t random = static_cast<uint8_t>(state >> 24);
    switch (secretClass.number) {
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
  if (secretClass.number == 4 && count > 0) bytes[count / 2] ^= 0x01;
}

// The byte sweep: calls 0 .. SweepCalls(count) - 1 of `count` secret bytes
// each, which together hold every byte value once, in every class; each
// class moves every value to another call (by 37 places a class, more than
// a call of up to 32 bytes holds), so a branch or an address that only one
// value of one byte takes shows as a difference from the baseline. The
// fixed classes alone would almost never meet such a value.
constexpr int SweepCalls(size_t count) { return static_cast<int>((256 + count - 1) / count); }

inline void FillSweep(uint8_t* bytes, size_t count, int call, SecretClass secretClass) {
  for (size_t j = 0; j < count; ++j) {
    bytes[j] = static_cast<uint8_t>(static_cast<size_t>(call) * count + j +
                                    37u * static_cast<unsigned>(secretClass.number));
  }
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
