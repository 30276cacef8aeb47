// Routines with a planted leak each, for the trace check to catch. Written
// in inline assembly where a compiler could turn the leak into branchless
// or table-free code: each must do exactly what its name says.
//   secret: 64 secret bytes; out: 64 bytes; table: 16 public rows of 64 bytes
#ifndef ORV_CT_TRACE_CANARY_H
#define ORV_CT_TRACE_CANARY_H

#include <cstdint>

#ifdef _WIN32
#define ORV_CANARY extern "C" __declspec(dllexport) __attribute__((noinline)) void
#else
#define ORV_CANARY extern "C" __attribute__((visibility("default"), noinline)) void
#endif

#endif  // ORV_CT_TRACE_CANARY_H
