// A secret-indexed table read in plain scalar code, the classic cache leak.
// The compiler keeps it a table read: nothing else computes an arbitrary
// byte-to-byte mapping.
#include "tests/ct/trace/canaries/canary.h"

ORV_CANARY canary_scalar_table(const uint8_t* secret, uint8_t* out, const uint8_t* table) {
  for (int i = 0; i < 16; ++i) out[i] = table[secret[i]];
}
