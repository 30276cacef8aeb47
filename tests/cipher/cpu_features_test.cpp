// The AVX-512 decision on raw CPUID and XCR0 bits: each missing piece alone
// must turn it off, since the kernels fault (or corrupt registers the system
// does not save) on a machine or system short of any of them.
#include <gtest/gtest.h>

#include "cipher/cpu_features.h"

namespace orv {
namespace {

constexpr uint32_t kOsxsave = 1u << 27;
constexpr uint32_t kAvx512f = 1u << 16;
constexpr uint32_t kAvx512vl = 1u << 31;
constexpr uint64_t kFullState = 0x2 | 0x4 | 0x20 | 0x40 | 0x80;

struct Case {
  const char* what;
  uint32_t leaf1Ecx;
  uint32_t leaf7Ebx;
  uint64_t xcr0;
  bool usable;
};

constexpr Case kCases[] = {
    {"everything present", kOsxsave, kAvx512f | kAvx512vl, kFullState, true},
    {"x87 state and more bits set too", kOsxsave | 1, ~0u, kFullState | 0x1 | 0x200, true},
    {"no OSXSAVE", 0, kAvx512f | kAvx512vl, kFullState, false},
    {"no AVX-512F", kOsxsave, kAvx512vl, kFullState, false},
    {"no AVX-512VL", kOsxsave, kAvx512f, kFullState, false},
    {"XMM state not saved", kOsxsave, kAvx512f | kAvx512vl, kFullState & ~0x2ull, false},
    {"YMM state not saved", kOsxsave, kAvx512f | kAvx512vl, kFullState & ~0x4ull, false},
    {"opmask state not saved", kOsxsave, kAvx512f | kAvx512vl, kFullState & ~0x20ull, false},
    {"upper ZMM0-15 not saved", kOsxsave, kAvx512f | kAvx512vl, kFullState & ~0x40ull, false},
    {"ZMM16-31 not saved", kOsxsave, kAvx512f | kAvx512vl, kFullState & ~0x80ull, false},
    {"AVX state only (an AVX2 system)", kOsxsave, kAvx512f | kAvx512vl, 0x7, false},
};

TEST(CpuFeatures, Avx512NeedsBothExtensionsAndEveryStateComponent) {
  for (const Case& c : kCases) {
    EXPECT_EQ(Avx512Usable(c.leaf1Ecx, c.leaf7Ebx, c.xcr0), c.usable) << c.what;
  }
}

}  // namespace
}  // namespace orv
