/*
 * Drives a subject process with int3 breakpoints and single steps, and gathers one trace per
 * marked call. Run lets the subject go until it traps: a mark leads to OnMark, which plants a
 * breakpoint at the routine's entry, and the trap there starts TraceCall. TraceCall steps while
 * rip is in the module and leaves calls that go elsewhere to RunOutsideCall, which runs them
 * freely up to a breakpoint at the return address. The first mark also triggers Discover, which
 * must precede tracing because it sets the module's ranges, the word size and the CPUID
 * breakpoints.
 */
#include "tests/ct/trace/tracer/session.h"

#include <cpuid.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/ct/trace/secret_classes.h"
#include "tests/ct/trace/tracer/tracee.h"

namespace orv::trace {
namespace {

constexpr uint8_t kInt3 = 0xCC;

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Ignores case, as Windows does for file names, so a DLL is found however its name was capitalised
// when mapped.
bool SameFileName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values, which a plain char above 0x7F can give.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

struct Mapping {
  uint64_t start, end;
  bool executable;
  std::string path;
};

// Parses lines such as "00400000-00452000 r-xp ...", which gives start 0x400000, end 0x452000
// (exclusive) and executable true.
std::vector<Mapping> ReadMaps(pid_t pid) {
  std::vector<Mapping> mappings;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode, path;
    fields >> range >> perms >> offset >> device >> inode;
    // The rest of the line is the path, spaces included; an anonymous mapping leaves it empty,
    // which FindModule relies on.
    std::getline(fields >> std::ws, path);
    const size_t dash = range.find('-');
    mappings.push_back({std::stoull(range.substr(0, dash), nullptr, 16),
                        std::stoull(range.substr(dash + 1), nullptr, 16),
                        perms.find('x') != std::string::npos, path});
  }
  return mappings;
}

// The module in /proc/<pid>/maps. The Linux loader maps a shared object's
// code from its file; Wine maps a DLL's headers from the file and its
// sections as anonymous memory after them, up to the image's size (from
// the PE header).
bool FindModule(const Tracee& tracee, const std::string& name, Module* module) {
  const std::vector<Mapping> mappings = ReadMaps(tracee.pid());
  bool found = false;
  for (const Mapping& mapping : mappings) {
    if (mapping.path.empty() || !SameFileName(BaseName(mapping.path), name)) continue;
    // Offsets in the listing count from the lowest mapping of the file, whichever order the
    // mappings come in.
    if (!found || mapping.start < module->base) module->base = mapping.start;
    module->path = mapping.path;
    found = true;
  }
  if (!found) return false;
  // Stays 0 for an ELF module, so no anonymous mapping can pass the inImage test below.
  uint64_t end = 0;
  if (tracee.ReadWord(module->base, 2) == 0x5A4D) {  // "MZ"
    // The word at 0x3C is the offset of the PE header. Its signature (4 bytes) and file header
    // (20) make the 24; the field lies 56 bytes into the optional header, in 32-bit and 64-bit
    // images alike.
    const uint64_t header = module->base + tracee.ReadWord(module->base + 0x3C, 4);
    end = module->base + tracee.ReadWord(header + 24 + 56, 4);  // SizeOfImage
  }
  for (const Mapping& mapping : mappings) {
    if (!mapping.executable) continue;
    const bool fromFile = mapping.path == module->path;
    const bool inImage =
        mapping.path.empty() && mapping.start >= module->base && mapping.end <= end;
    if (fromFile || inImage) module->code.push_back({mapping.start, mapping.end});
  }
  return !module->code.empty();
}

// Serves a single run. It keeps references to the options, the disassembly and the result, so the
// caller's objects must outlive it.
class Runner {
 public:
  Runner(const SessionOptions& options, Disassembly* disassembly, SessionResult* result, int output)
      : options_(options), disassembly_(*disassembly), result_(*result), output_(output) {}

  void Run();

 private:
  // Keeps the first reason: later failures are usually consequences of it, and a non-empty error
  // is what marks the run as failed.
  void Fail(const std::string& why) {
    if (result_.error.empty()) result_.error = why;
  }
  bool Plant(uint64_t address);
  void Remove(uint64_t address);
  void AnswerCpuid(user_regs_struct& regs);
  bool AnswerCpuidTrap(user_regs_struct& regs);
  bool OnMark(const user_regs_struct& regs);
  bool Discover();
  bool TraceCall(Trace* trace);
  bool RunOutsideCall(uint64_t returnTo, uint64_t stackAtCall);
  void ClearTrapFlag();

  const SessionOptions& options_;
  Disassembly& disassembly_;
  SessionResult& result_;
  const int output_;
  Tracee tracee_;
  StateLayout layout_ = StateLayout::OfThisMachine();
  int wordBytes_ = 8;
  bool discovered_ = false;
  std::map<uint64_t, uint8_t> planted_;  // address -> original byte
  std::vector<uint64_t> cpuidAt_;
  // The routine entry that a mark has announced and that has not been reached yet; 0 when none is
  // awaited.
  uint64_t entry_ = 0;
  std::string label_;
};

// Saves the byte before overwriting it, and records the address once both accesses succeed, so
// Remove restores just what was really replaced.
bool Runner::Plant(uint64_t address) {
  uint8_t original = 0;
  if (!tracee_.ReadMemory(address, &original, 1) || !tracee_.WriteMemory(address, &kInt3, 1)) {
    return false;
  }
  planted_[address] = original;
  return true;
}

void Runner::Remove(uint64_t address) {
  const auto found = planted_.find(address);
  if (found == planted_.end()) return;
  tracee_.WriteMemory(address, &found->second, 1);
  planted_.erase(found);
}

// Expects rip at the CPUID instruction itself. Runs CPUID in the tracer with the subject's leaf
// and subleaf, clears the hidden bits and resumes the subject after the instruction.
void Runner::AnswerCpuid(user_regs_struct& regs) {
  const uint32_t leaf = static_cast<uint32_t>(regs.rax), subleaf = static_cast<uint32_t>(regs.rcx);
  uint32_t r[4];
  __cpuid_count(leaf, subleaf, r[0], r[1], r[2], r[3]);
  for (const HiddenFeature& hidden : options_.hidden) {
    // Matched by leaf alone. For example {7, 1, 1 << 5} clears bit 5 of ebx in leaf 7, and the
    // module sees no AVX2.
    if (hidden.leaf == leaf) r[hidden.reg] &= ~hidden.bits;
  }
  // Assigning 32-bit values clears the upper halves of the 64-bit registers, as CPUID itself does.
  regs.rax = r[0];
  regs.rbx = r[1];
  regs.rcx = r[2];
  regs.rdx = r[3];
  // CPUID is two bytes long (0F A2); with an int3 over its first byte, the second must be skipped
  // too.
  regs.rip += 2;
  tracee_.SetRegisters(regs);
  ++result_.cpuidAnswered;
}

// A stop at one of the int3s planted over the module's cpuid instructions:
// answered as the instruction would be. False for any other stop.
bool Runner::AnswerCpuidTrap(user_regs_struct& regs) {
  // An int3 traps with rip one past it, so the planted address is one less.
  const uint64_t at = regs.rip - 1;
  if (std::find(cpuidAt_.begin(), cpuidAt_.end(), at) == cpuidAt_.end()) return false;
  regs.rip = at;
  AnswerCpuid(regs);
  return true;
}

bool Runner::Discover() {
  Module module;
  if (!FindModule(tracee_, options_.module, &module)) {
    Fail("the module " + options_.module + " is not mapped at the first traced call");
    return false;
  }
  // The caller keeps the listing between runs, so objdump runs once; the offsets stay valid when
  // the module loads at another base.
  if (disassembly_.instructions.empty()) {
    std::string error;
    if (!Disassemble(options_.objdump, module.path, &disassembly_, &error)) {
      Fail(error);
      return false;
    }
  }
  // "elf64-x86-64" gives 8 bytes, "pei-i386" gives 4.
  wordBytes_ = disassembly_.format.find("64") != std::string::npos ? 8 : 4;
  result_.module = module;
  for (const auto& [offset, instruction] : disassembly_.instructions) {
    if (!instruction.cpuid) continue;
    // Noted as well as planted, so that AnswerCpuidTrap can tell these traps from marks and from
    // return breakpoints.
    cpuidAt_.push_back(module.base + offset);
    if (!Plant(module.base + offset)) {
      Fail("cannot plant a breakpoint on the module's CPUID");
      return false;
    }
  }
  discovered_ = true;
  return true;
}

// Handles the subject's own int3, at which rax holds the address of a TraceMark. Rip is already
// past that int3, so the subject can simply be continued; it next stops at the entry planted here.
bool Runner::OnMark(const user_regs_struct& regs) {
  TraceMark mark{};
  if (!tracee_.ReadMemory(regs.rax & (wordBytes_ == 8 ? ~uint64_t{0} : 0xFFFFFFFFu), &mark,
                          sizeof mark)) {
    Fail("unreadable mark");
    return false;
  }
  // Waits for the first mark because the module must be mapped before its base and code ranges can
  // be read.
  if (!discovered_ && !Discover()) return false;
  label_ = tracee_.ReadText(mark.label);
  entry_ = mark.routine;
  if (!result_.module.contains(entry_)) {
    Fail("the routine of " + label_ + " is not in the module");
    return false;
  }
  return Plant(entry_);
}

// Stepping sets the trap flag, and code that saves and restores the flags
// (32-bit CPUID detection toggles a bit of them through the stack) can keep
// it set: cleared before running freely, or the subject gets a stray trap.
void Runner::ClearTrapFlag() {
  constexpr uint64_t kTrapFlag = 0x100;
  user_regs_struct regs = tracee_.Registers();
  if ((regs.eflags & kTrapFlag) == 0) return;
  regs.eflags &= ~kTrapFlag;
  tracee_.SetRegisters(regs);
}

// Runs a call that left the module until it comes back to `returnTo` at the
// depth it left from.
bool Runner::RunOutsideCall(uint64_t returnTo, uint64_t stackAtCall) {
  if (!Plant(returnTo)) {
    Fail("cannot plant a breakpoint at a return address");
    return false;
  }
  int signal = 0;
  while (true) {
    ClearTrapFlag();
    // A signal that stopped the subject is passed on with the next Continue, so its own handlers
    // still run.
    const Stop stop = tracee_.Continue(signal);
    signal = 0;
    if (stop.kind == Stop::kSignal) {
      signal = stop.code;
      continue;
    }
    if (stop.kind != Stop::kTrap) {
      Fail("the subject ended inside a call out of the module");
      return false;
    }
    user_regs_struct regs = tracee_.Registers();
    // The call may lead back into the module, where a planted CPUID can be hit.
    if (AnswerCpuidTrap(regs)) continue;
    const uint64_t at = regs.rip - 1;
    if (at != returnTo) {
      Fail("an unexpected trap inside a call out of the module");
      return false;
    }
    regs.rip = at;
    tracee_.SetRegisters(regs);
    // The call left rsp at the slot of its return address, and returning pops it: from 0x1000, rsp
    // comes back as 0x1008. A recursive call reaching the same address deeper has rsp at or below
    // 0x1000.
    if (regs.rsp > stackAtCall) break;
    // The same address reached deeper down: step past it and go on.
    Remove(returnTo);
    // The original byte must be back for this one step, or the int3 would trap again without
    // progress.
    tracee_.Step();
    Plant(returnTo);
  }
  Remove(returnTo);
  return true;
}

// Starts with the subject stopped at the routine's first instruction, before the prologue moves
// rsp, so the return address is on top of the stack. Returns true once the routine has returned to
// its caller.
bool Runner::TraceCall(Trace* trace) {
  user_regs_struct regs = tracee_.Registers();
  const uint64_t finalReturn = tracee_.ReadWord(regs.rsp, wordBytes_);
  const uint64_t entryStack = regs.rsp;
  const Module& module = result_.module;
  bool wasInside = true;
  const Instruction* leftFrom = nullptr;  // the last instruction run in the module
  int signal = 0;
  while (true) {
    const uint64_t rip = regs.rip;
    if (module.contains(rip)) {
      const uint64_t offset = rip - module.base;
      const Instruction* instruction = disassembly_.at(offset);
      // Recorded before the step, while the registers still hold what the instruction is about to
      // read.
      RecordStep(tracee_, regs, offset, instruction, layout_, wordBytes_, trace);
      wasInside = true;
      leftFrom = instruction;
      if (instruction != nullptr && instruction->cpuid) {
        // Stepping would execute the planted int3, so the instruction is answered here; regs is
        // updated in place and the loop goes on without fetching it again.
        AnswerCpuid(regs);
        continue;
      }
      const Stop stop = tracee_.Step(signal);
      signal = 0;
      // Delivered with the next step. A handler outside the module is then treated like a call
      // that left it.
      if (stop.kind == Stop::kSignal) signal = stop.code;
      if (stop.kind == Stop::kExited || stop.kind == Stop::kKilled) {
        Fail("the subject ended inside " + label_);
        return false;
      }
    } else if (rip == finalReturn && regs.rsp > entryStack) {
      // This test precedes the one for calls out; otherwise the return to the caller would be
      // recorded as a call.
      ClearTrapFlag();
      return true;
    } else if (wasInside) {
      // The last instruction run in the module names the target, be it the call itself or the jump
      // in a PLT slot. With no name, ArgumentCount falls back to two words.
      const std::string callee = leftFrom != nullptr ? leftFrom->callee : "";
      RecordCallOut(rip, ArgumentsAtEntry(tracee_, regs, wordBytes_, ArgumentCount(callee)), trace);
      const uint64_t returnTo = tracee_.ReadWord(regs.rsp, wordBytes_);
      if (returnTo == finalReturn) {  // a tail call: it returns for the routine
        // The jump pushed no return address of its own, so the depth to compare with is the one at
        // the routine's entry.
        if (!RunOutsideCall(returnTo, entryStack)) return false;
        return true;
      }
      if (!RunOutsideCall(returnTo, regs.rsp)) return false;
      // Keeps the next instruction, if still outside, from being recorded as a second call out.
      wasInside = false;
    } else {
      // Between a signal handler's return and the module.
      ++trace->stepsOutside;
      const Stop stop = tracee_.Step(signal);
      signal = 0;
      if (stop.kind == Stop::kExited || stop.kind == Stop::kKilled) {
        Fail("the subject ended inside " + label_);
        return false;
      }
    }
    regs = tracee_.Registers();
  }
}

// Loops until the subject exits or something fails; an early return leaves the windows gathered so
// far in the result.
void Runner::Run() {
  std::string error;
  if (!tracee_.Start(options_.argv, output_, &error)) {
    Fail(error);
    return;
  }
  int signal = 0;
  while (true) {
    const Stop stop = tracee_.Continue(signal);
    signal = 0;
    if (stop.kind == Stop::kExited) {
      result_.exitCode = stop.code;
      return;
    }
    if (stop.kind == Stop::kKilled) {
      Fail("the subject was killed by signal " + std::to_string(stop.code));
      return;
    }
    if (stop.kind == Stop::kSignal) {
      signal = stop.code;
      continue;
    }
    user_regs_struct regs = tracee_.Registers();
    // Comes before the mark test, since a planted CPUID also reads back as an int3 and would be
    // taken for a mark.
    if (AnswerCpuidTrap(regs)) continue;
    const uint64_t at = regs.rip - 1;
    if (entry_ != 0 && at == entry_) {
      // The routine's first byte must be restored and rip moved back onto it before stepping
      // starts.
      Remove(entry_);
      regs.rip = entry_;
      tracee_.SetRegisters(regs);
      entry_ = 0;
      result_.windows.push_back({label_, {}});
      // The pointer into windows holds for the whole call, as TraceCall adds no window.
      if (!TraceCall(&result_.windows.back().trace)) return;
    } else {
      uint8_t byte = 0;
      if (!tracee_.ReadMemory(at, &byte, 1) || byte != kInt3) {
        // Without an int3 byte at that address the trap belongs to the subject, so it gets the
        // signal.
        signal = SIGTRAP;  // not ours
        continue;
      }
      if (!OnMark(regs)) return;
    }
  }
}

}  // namespace

// Ranges are half-open: with 0x1000 to 0x2000, address 0x1FFF is inside and 0x2000 is not.
bool Module::contains(uint64_t address) const {
  for (const auto& [start, end] : code) {
    if (address >= start && address < end) return true;
  }
  return false;
}

SessionResult RunSession(const SessionOptions& options, Disassembly* disassembly) {
  SessionResult result;
  // The subject's output goes to a file of its own, not to the tracer's: a
  // wine server it starts would keep a pipe open long after it ends.
  const char* folder = std::getenv("TMPDIR");
  std::string pattern =
      std::string(folder && *folder ? folder : "/tmp") + "/ct_trace_output_XXXXXX";
  // mkstemp overwrites the X's in place, so it needs a writable, null-terminated copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int output = mkstemp(name.data());
  if (output < 0) {
    result.error = "cannot make a file for the subject's output";
    return result;
  }
  // With its name removed, the file lasts as long as a descriptor is open and leaves nothing to
  // clean up.
  unlink(name.data());
  {
    // The inner block destroys the runner and its tracee before the output is read.
    Runner runner(options, disassembly, &result, output);
    runner.Run();
  }
  char buffer[4096];
  ssize_t got = 0;
  off_t at = 0;
  // pread takes its own offset, so reading starts at 0 wherever the subject's writes left the file
  // position. Output is collected for failed runs as well.
  while ((got = pread(output, buffer, sizeof buffer, at)) > 0) {
    result.output.append(buffer, static_cast<size_t>(got));
    at += got;
  }
  close(output);
  return result;
}

}  // namespace orv::trace
