// The block path a 32-bit Windows process picks. CPUID and XGETBV are read
// from 32-bit code here, and a kernel left out of the build or a feature
// misread would only show as a slow plug-in, never as a wrong result.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "cipher/block_runs.h"
#include "tests/support/block_path_table.h"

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

// The paths and their order come from cipher/block_paths.table's x86 rows.
std::vector<orv::test::BlockPathRow> X86Rows() {
  std::vector<orv::test::BlockPathRow> rows;
  std::string error;
  EXPECT_TRUE(orv::test::ReadBlockPathRows("x86", &rows, &error)) << error;
  return rows;
}

TEST(WindowsBlockPath, BuildHasTheX86Paths) {
  EXPECT_STREQ(ORV_BLOCK_PATH_BUILD, "x86");
  std::vector<std::string> expected;
  for (const orv::test::BlockPathRow& row : X86Rows()) expected.push_back(row.name);
  EXPECT_EQ(CompiledPathNames(), expected);
  EXPECT_GT(expected.size(), 1u) << "the x86 build has vector paths";
}

// The flags /proc/cpuinfo shows for one of the table's needs.
std::vector<const char*> LinuxFlagsOf(const std::string& need) {
  if (need == "avx512") return {"avx512f", "avx512vl"};
  if (need == "avx2") return {"avx2"};
  if (need == "sse2") return {"sse2"};
  ADD_FAILURE() << "unknown need " << need;
  return {"no such flag"};
}

// The first x86 row whose needs /proc/cpuinfo shows. The Linux kernel
// lists avx2 only when it also saves the YMM state, and avx512f only when it
// saves the opmask and ZMM state, which is exactly what the cipher's own
// probe requires. Under Wine the probe's XGETBV runs natively, so this also
// shows that a 32-bit Windows process sees the ZMM state enabled.
TEST(WindowsBlockPath, ChosenPathMatchesTheProcessor) {
  const std::string chosen = orv::ChosenBlockRunPath().name;
  std::cout << "[ chosen   ] " << chosen << std::endl;
  const std::string flags = LinuxCpuFlags();
  if (flags.empty()) GTEST_SKIP() << "no /proc/cpuinfo: not under Wine";
  std::string expected;
  for (const orv::test::BlockPathRow& row : X86Rows()) {
    bool runs = true;
    for (const std::string& need : row.needs) {
      for (const char* flag : LinuxFlagsOf(need)) runs = runs && HasFlag(flags, flag);
    }
    if (runs) {
      expected = row.name;
      break;
    }
  }
  EXPECT_EQ(chosen, expected);
}

}  // namespace
