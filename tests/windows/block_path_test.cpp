// The block path a 32-bit Windows process picks. CPUID and XGETBV are read
// from 32-bit code here, and a kernel left out of the build or a feature
// misread would only show as a slow plug-in, never as a wrong result.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "cipher/block_runs.h"

namespace {

std::vector<std::string> CompiledPathNames() {
  size_t count = 0;
  const orv::BlockRunPath* paths = orv::AllBlockRunPaths(&count);
  std::vector<std::string> names;
  for (size_t i = 0; i < count; ++i) names.push_back(paths[i].name);
  return names;
}

// The flags line of the build machine's /proc/cpuinfo, which Wine shows a
// Windows program on drive Z:. Empty on a real Windows machine.
std::string LinuxCpuFlags() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("flags", 0) == 0) return line.substr(line.find(':') + 1) + " ";
  }
  return "";
}

bool HasFlag(const std::string& flags, const char* flag) {
  return flags.find(std::string(" ") + flag + " ") != std::string::npos;
}

TEST(WindowsBlockPath, BuildHasTheX86Kernels) {
  const std::vector<std::string> expected = {"avx512", "avx2", "sse2", "single-block"};
  EXPECT_EQ(CompiledPathNames(), expected);
}

// The Linux kernel lists avx2 only when it also saves the YMM state, and
// avx512f only when it saves the opmask and ZMM state, which is exactly what
// the cipher's own probe requires. Under Wine the probe's XGETBV runs
// natively, so this also shows that a 32-bit Windows process sees the ZMM
// state enabled.
TEST(WindowsBlockPath, ChosenPathMatchesTheProcessor) {
  const std::string chosen = orv::ChosenBlockRunPath().name;
  std::cout << "[ chosen   ] " << chosen << std::endl;
  const std::string flags = LinuxCpuFlags();
  if (flags.empty()) GTEST_SKIP() << "no /proc/cpuinfo: not under Wine";
  const bool avx512 = HasFlag(flags, "avx512f") && HasFlag(flags, "avx512vl");
  const std::string expected = avx512 && HasFlag(flags, "avx2") ? "avx512"
                               : HasFlag(flags, "avx2")         ? "avx2"
                               : HasFlag(flags, "sse2")         ? "sse2"
                                                                : "single-block";
  EXPECT_EQ(chosen, expected);
}

}  // namespace
