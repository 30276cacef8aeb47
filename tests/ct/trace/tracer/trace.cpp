/*
 * Turns the state of a stopped tracee into a flat log and finds where two such logs part.
 * RecordStep and RecordCallOut append words to the trace's shared values vector, and each step
 * keeps the index of its first word and their number. The words carry no labels: ValueNames
 * rebuilds their meaning from the instruction, so it must list them in exactly the order
 * RecordStep pushes them. FirstDifference walks two traces in parallel and uses those names to
 * describe the first mismatch.
 */
#include "tests/ct/trace/tracer/trace.h"

#include <cpuid.h>

#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace orv::trace {
namespace {

constexpr size_t kLegacyXmm = 160;  // XMM0-15 in the XSAVE legacy area

// CPUID leaf 0xD gives a state component's size in eax and its offset in the XSAVE area in ebx.
// Offset 0 can stand for absent because the legacy area begins there.
uint32_t ComponentOffset(unsigned component) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid_count(0xD, component, &a, &b, &c, &d)) return 0;
  return a == 0 ? 0 : b;  // a component of size 0 is absent
}

// Pushes one word per 8 bytes, and zeros where the offset is 0 or the state is too short. The
// number of words thus depends on the instruction alone, which keeps them in line with ValueNames.
void AppendBytes(const std::vector<uint8_t>& state, size_t at, size_t bytes,
                 std::vector<uint64_t>* values) {
  for (size_t i = 0; i < bytes; i += 8) {
    uint64_t word = 0;
    if (at != 0 && at + i + 8 <= state.size()) std::memcpy(&word, state.data() + at + i, 8);
    values->push_back(word);
  }
}

// Registers 16 to 31 are stored whole, 64 bytes apart. The lower sixteen are split over three
// areas: for %zmm3, 16 bytes at 160 + 48, 16 at ymmHigh + 48 and 32 at zmmHigh + 96. Appending
// them in that order gives eight words from the lowest bytes to the highest.
void AppendVector(const std::vector<uint8_t>& state, const StateLayout& layout,
                  const VectorRegister& reg, std::vector<uint64_t>* values) {
  const size_t n = static_cast<size_t>(reg.number);
  if (n >= 16) {
    AppendBytes(state, layout.zmmUpper16 + 64 * (n - 16), static_cast<size_t>(reg.bytes), values);
    return;
  }
  AppendBytes(state, kLegacyXmm + 16 * n, 16, values);
  if (reg.bytes >= 32) AppendBytes(state, layout.ymmHigh + 16 * n, 16, values);
  if (reg.bytes == 64) AppendBytes(state, layout.zmmHigh + 32 * n, 32, values);
}

// 64 is handled apart because shifting a 64-bit value by 64 is undefined; Mask(8) is 0xFF.
uint64_t Mask(int bits) { return bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1; }

// Unsigned arithmetic wraps, so negative displacements work: base 0x1000, index 3, scale 8 and
// displacement -16 give 0x1008. The caller cuts the result to the tracee's word size.
uint64_t EffectiveAddress(const user_regs_struct& regs, const MemoryOperand& memory) {
  uint64_t address = static_cast<uint64_t>(memory.displacement);
  if (memory.base) address += Read(regs, *memory.base);
  if (memory.index) address += Read(regs, *memory.index) * static_cast<uint64_t>(memory.scale);
  return address;
}

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

std::string DescribeStep(const Step& step, const Disassembly& disassembly) {
  // Tested first, because kCallOut is a marker in the offset field and not a place in the listing.
  if (step.offset == kCallOut) return "a call out of the module";
  const Instruction* instruction = disassembly.at(step.offset);
  return "+" + Hex(step.offset) + " `" + (instruction ? instruction->text : "?") + "`";
}

}  // namespace

// Asks the tracer's own processor, which is also the one the tracee runs on. The numbers are the
// XSAVE components for the upper ymm halves, the mask registers, the upper halves of zmm0 to
// zmm15, and zmm16 to zmm31.
StateLayout StateLayout::OfThisMachine() {
  StateLayout layout;
  layout.ymmHigh = ComponentOffset(2);
  layout.opmask = ComponentOffset(5);
  layout.zmmHigh = ComponentOffset(6);
  layout.zmmUpper16 = ComponentOffset(7);
  return layout;
}

// Must be called before the instruction runs. Any value added, dropped or moved here needs the
// same change in ValueNames, or differences get reported under the wrong name.
void RecordStep(Tracee& tracee, const user_regs_struct& regs, uint64_t offset,
                const Instruction* instruction, const StateLayout& layout, int wordBytes,
                Trace* trace) {
  std::vector<uint64_t>& values = trace->values;
  const size_t first = values.size();
  // Pushed even for an instruction the listing lacks, so each step has at least one value.
  values.push_back(regs.rsp);
  if (instruction != nullptr) {
    const Instruction& ins = *instruction;
    for (const GprOperand& reg : ins.addressing) values.push_back(Read(regs, reg));
    if (ins.conditionFlags != 0) values.push_back(regs.eflags & ins.conditionFlags);
    // The count register is as wide as the tracee's word: ecx for 4 bytes, rcx for 8.
    if (ins.countedByCx) values.push_back(regs.rcx & Mask(8 * wordBytes));
    if (ins.timedCount) values.push_back(Read(regs, *ins.timedCount));
    if (ins.divisionBits != 0) {
      const int bits = ins.divisionBits;
      // An 8-bit division takes its whole dividend from ax, hence 16 bits here and a 0 for the
      // high half, which keeps two words per dividend. A 32-bit one takes eax and edx.
      values.push_back(regs.rax & Mask(bits == 8 ? 16 : bits));
      values.push_back(bits == 8 ? 0 : regs.rdx & Mask(bits));
      if (ins.divisorRegister) {
        values.push_back(Read(regs, *ins.divisorRegister));
      } else if (ins.divisorMemory) {
        // Read from the tracee before the step, at the width of the division: 4 bytes for a 32-bit
        // one.
        values.push_back(tracee.ReadWord(
            EffectiveAddress(regs, *ins.divisorMemory) & Mask(8 * wordBytes), bits / 8));
      }
    }
    if (!ins.masks.empty() || !ins.selectors.empty()) {
      // Fetched just for instructions that read mask or selector registers, which spares the other
      // steps the extra work.
      const std::vector<uint8_t>& state = tracee.ExtendedState();
      for (int k : ins.masks) {
        AppendBytes(state, layout.opmask == 0 ? 0 : layout.opmask + 8 * static_cast<size_t>(k), 8,
                    &values);
      }
      for (const VectorRegister& reg : ins.selectors) AppendVector(state, layout, reg, &values);
    }
    if (ins.bmi) ++trace->bmiSteps;
    const std::string& text = ins.text;
    // Widest first, so a step counts once: an instruction naming both %zmm and %xmm registers is a
    // zmm step.
    if (text.find("%zmm") != std::string::npos) {
      ++trace->zmmSteps;
    } else if (text.find("%ymm") != std::string::npos) {
      ++trace->ymmSteps;
    } else if (text.find("%xmm") != std::string::npos) {
      ++trace->xmmSteps;
    }
  } else {
    ++trace->undecodedSteps;
  }
  // Taken last, when the growth of values since the start tells how many words belong to this
  // step.
  trace->steps.push_back(
      {offset, static_cast<uint32_t>(first), static_cast<uint32_t>(values.size() - first)});
}

// Tells how many argument words to record. Too high a count would take in leftover words that are
// no arguments, and FirstDifference would report differences in them. The mangled names are
// operator new and delete, with m for a 64-bit size and j for a 32-bit one.
int ArgumentCount(const std::string& callee) {
  static const std::unordered_map<std::string, int> counts = {
      {"memcpy", 3},  {"memmove", 3}, {"memset", 3},  {"malloc", 1}, {"free", 1},  {"calloc", 2},
      {"realloc", 2}, {"strlen", 1},  {"_Znwm", 1},   {"_Znwj", 1},  {"_Znam", 1}, {"_Znaj", 1},
      {"_ZdlPv", 1},  {"_ZdaPv", 1},  {"_ZdlPvm", 2}, {"_ZdlPvj", 2}};
  const auto found = counts.find(callee);
  if (found != counts.end()) return found->second;
  // A host entry: the widest the plug-in calls, REALBuildString, takes two
  // (the text, the length). Any other named routine: all that can be read.
  return callee.empty() ? 2 : 6;
}

// Expects the stop at the callee's first instruction. In a 64-bit tracee the six integer argument
// registers are taken in System V order and count limits how many are used later.
CallArguments ArgumentsAtEntry(const Tracee& tracee, const user_regs_struct& regs, int wordBytes,
                               int count) {
  CallArguments arguments{{regs.rdi, regs.rsi, regs.rdx, regs.rcx, regs.r8, regs.r9}, count};
  if (wordBytes == 4) {
    for (int i = 0; i < count; ++i) {
      // 32-bit arguments lie on the stack above the return address: the first at esp + 4, the
      // second at esp + 8.
      arguments.words[i] = tracee.ReadWord((regs.rsp + 4 * (i + 1)) & 0xFFFFFFFFu, 4);
    }
  }
  return arguments;
}

// The target comes first and the arguments after it, so two arguments make a step of three values;
// FirstDifference relies on the target being value 0.
void RecordCallOut(uint64_t target, const CallArguments& arguments, Trace* trace) {
  const size_t first = trace->values.size();
  trace->values.push_back(target);
  trace->values.insert(trace->values.end(), arguments.words, arguments.words + arguments.count);
  trace->steps.push_back(
      {kCallOut, static_cast<uint32_t>(first), static_cast<uint32_t>(1 + arguments.count)});
  ++trace->callsOut;
}

// The names match RecordStep's values one for one. A division by a register with no addressing
// registers yields four: stack pointer, low half, high half and divisor.
std::vector<std::string> ValueNames(const Instruction* instruction) {
  std::vector<std::string> names = {"stack pointer"};
  if (instruction == nullptr) return names;
  const Instruction& ins = *instruction;
  for (const GprOperand& reg : ins.addressing) names.push_back(GprName(reg) + " (address)");
  if (ins.conditionFlags != 0) names.push_back("flags the branch tests");
  if (ins.countedByCx) names.push_back("count in %ecx/%rcx");
  if (ins.timedCount) names.push_back(GprName(*ins.timedCount) + " (shift count or bit mask)");
  if (ins.divisionBits != 0) {
    names.push_back("dividend, low half");
    names.push_back("dividend, high half");
    if (ins.divisorRegister || ins.divisorMemory) names.push_back("divisor");
  }
  for (int k : ins.masks) names.push_back("%k" + std::to_string(k) + " (mask)");
  for (const VectorRegister& reg : ins.selectors) {
    const char* kind = reg.bytes == 16 ? "xmm" : reg.bytes == 32 ? "ymm" : "zmm";
    // One name per 8-byte word, as AppendVector stores them: an xmm register gives bytes 0..7 and
    // 8..15.
    for (int i = 0; i < reg.bytes / 8; ++i) {
      names.push_back("%" + std::string(kind) + std::to_string(reg.number) + " bytes " +
                      std::to_string(8 * i) + ".." + std::to_string(8 * i + 7) +
                      " (lane selector)");
    }
  }
  return names;
}

// Returns nothing when the traces are equal, two empty ones included. It stops at the first
// mismatch, since what follows a divergence no longer lines up step by step.
std::optional<std::string> FirstDifference(const Trace& baseline, const Trace& other,
                                           const Disassembly& disassembly) {
  const size_t common = std::min(baseline.steps.size(), other.steps.size());
  for (size_t i = 0; i < common; ++i) {
    const Step& a = baseline.steps[i];
    const Step& b = other.steps[i];
    const std::string where = "step " + std::to_string(i) + ": ";
    // Where the code went is compared before the values, which have a common meaning only if both
    // runs executed the same instruction.
    if (a.offset != b.offset) {
      return where + "the baseline ran " + DescribeStep(a, disassembly) + ", this run " +
             DescribeStep(b, disassembly);
    }
    const bool sameValues =
        a.count == b.count &&
        std::equal(baseline.values.begin() + a.first, baseline.values.begin() + a.first + a.count,
                   other.values.begin() + b.first);
    if (sameValues) continue;
    if (a.offset == kCallOut) {
      const uint64_t x = baseline.values[a.first], y = other.values[b.first];
      if (x != y) {
        return where + "a call out of the module went to " + Hex(x) + " in the baseline, to " +
               Hex(y) + " here";
      }
      // Starts at 1 because value 0 is the target, already found equal.
      for (uint32_t v = 1; v < a.count && v < b.count; ++v) {
        const uint64_t p = baseline.values[a.first + v], q = other.values[b.first + v];
        if (p == q) continue;
        return where + "a call out of the module to " + Hex(x) + ": argument word " +
               std::to_string(v) + " is " + Hex(p) + " in the baseline, " + Hex(q) + " here";
      }
      return where + "a call out of the module to " + Hex(x) + ": arguments differ in number";
    }
    // Built only after a mismatch, so equal steps cost no string work.
    const std::vector<std::string> names = ValueNames(disassembly.at(a.offset));
    for (uint32_t v = 0; v < a.count && v < b.count; ++v) {
      const uint64_t x = baseline.values[a.first + v], y = other.values[b.first + v];
      if (x == y) continue;
      return where + DescribeStep(a, disassembly) + ": " +
             (v < names.size() ? names[v] : "value " + std::to_string(v)) + " is " + Hex(x) +
             " in the baseline, " + Hex(y) + " here";
    }
    return where + DescribeStep(a, disassembly) + ": recorded values differ in number";
  }
  // Reached when one trace is a prefix of the other: with 100 and 120 steps, both agree on steps 0
  // to 99 and the message says equal up to step 100.
  if (baseline.steps.size() != other.steps.size()) {
    return "the baseline took " + std::to_string(baseline.steps.size()) + " steps, this run " +
           std::to_string(other.steps.size()) + " (equal up to step " + std::to_string(common) +
           ")";
  }
  return std::nullopt;
}

}  // namespace orv::trace
