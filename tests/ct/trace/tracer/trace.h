// A recorded call: per step inside the module, its offset and what the
// instruction there lets timing see (see disassembly.h), and, for each call
// that leaves the module, its target and its arguments. Two runs are
// equivalent when their traces are identical.
#ifndef ORV_CT_TRACE_TRACE_H
#define ORV_CT_TRACE_TRACE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/ct/trace/tracer/disassembly.h"
#include "tests/ct/trace/tracer/tracee.h"

namespace orv::trace {

constexpr uint64_t kCallOut = ~uint64_t{0};  // a step's offset when it leaves the module

struct Step {
  uint64_t offset;
  uint32_t first;  // into Trace::values
  uint32_t count;
};

struct Trace {
  std::vector<Step> steps;
  std::vector<uint64_t> values;
  uint64_t callsOut = 0;
  uint64_t stepsOutside = 0;  // taken between a return to a signal and the module
  // Steps at an offset the listing has no instruction for: nothing but the
  // stack pointer could be recorded there.
  uint64_t undecodedSteps = 0;
  // Steps by the widest vector register their instruction names.
  uint64_t xmmSteps = 0, ymmSteps = 0, zmmSteps = 0;
  uint64_t bmiSteps = 0;  // of BMI1 or BMI2 instructions
};

// Where the extended state keeps the registers the tracer reads, from
// CPUID leaf 0xD of this machine (the tracee's layout is the same).
struct StateLayout {
  uint32_t ymmHigh = 0, opmask = 0, zmmHigh = 0, zmmUpper16 = 0;
  static StateLayout OfThisMachine();
};

void RecordStep(Tracee& tracee, const user_regs_struct& regs, uint64_t offset,
                const Instruction* instruction, const StateLayout& layout, int wordBytes,
                Trace* trace);
// A call out of the module (a library routine, a host entry), at the
// callee's first instruction: its target, and the arguments it takes,
// which its own timing may depend on (a copy's source address, a string's
// length): in the argument registers of x86-64, or in the words above the
// return address of 32-bit code. Only the arguments the callee takes: the
// registers and stack words beyond them hold whatever the caller left
// there, secrets included, and the callee never reads them.
struct CallArguments {
  uint64_t words[6];
  int count;
};
// How many arguments a routine named `callee` takes (the listing's name;
// empty for a host entry, reached through its looked-up address).
int ArgumentCount(const std::string& callee);
CallArguments ArgumentsAtEntry(const Tracee& tracee, const user_regs_struct& regs, int wordBytes,
                               int count);
void RecordCallOut(uint64_t target, const CallArguments& arguments, Trace* trace);

// What each recorded value of a step is, in recording order.
std::vector<std::string> ValueNames(const Instruction* instruction);

// The first step where the traces differ, described; nullopt when equal.
std::optional<std::string> FirstDifference(const Trace& baseline, const Trace& other,
                                           const Disassembly& disassembly);

}  // namespace orv::trace

#endif  // ORV_CT_TRACE_TRACE_H
