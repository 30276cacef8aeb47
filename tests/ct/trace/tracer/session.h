// One run of a subject program under the tracer: it runs freely except for
// the calls it marks (see TraceMark), each of which is traced from the
// routine's entry to its return, stepping only inside the module under
// test and stepping over every call that leaves it. The module's CPUID
// instructions are answered by the tracer, so that the module picks the
// block path of a machine with fewer features than this one.
#ifndef ORV_CT_TRACE_SESSION_H
#define ORV_CT_TRACE_SESSION_H

#include <cstdint>
#include <string>
#include <vector>

#include "tests/ct/trace/tracer/disassembly.h"
#include "tests/ct/trace/tracer/trace.h"

namespace orv::trace {

// CPUID feature bits hidden from the module: {leaf, register (0..3 for
// eax..edx), bits}.
struct HiddenFeature {
  uint32_t leaf;
  int reg;
  uint32_t bits;
};

struct SessionOptions {
  std::vector<std::string> argv;
  std::string module;  // file name of the module under test, as mapped
  std::string objdump;
  std::vector<HiddenFeature> hidden;
};

struct Window {
  std::string label;
  Trace trace;
};

struct Module {
  std::string path;
  uint64_t base = 0;
  std::vector<std::pair<uint64_t, uint64_t>> code;  // executable ranges
  bool contains(uint64_t address) const;
};

struct SessionResult {
  std::string error;   // empty when the subject ran to its end
  std::string output;  // what the subject printed
  int exitCode = 0;
  std::vector<Window> windows;
  Module module;
  uint64_t cpuidAnswered = 0;
  bool ok() const { return error.empty(); }
};

// `disassembly` is filled on the first run and reused after.
SessionResult RunSession(const SessionOptions& options, Disassembly* disassembly);

}  // namespace orv::trace

#endif  // ORV_CT_TRACE_SESSION_H
