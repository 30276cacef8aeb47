/*
 * Runs a subject program under a tracer and records, instruction by instruction, what each marked
 * call does inside one module. The subject runs freely until an int3 mark names a routine; the
 * first mark also locates the module, lists its code and plants breakpoints on its CPUID
 * instructions. A breakpoint on the routine's entry then starts a trace window, in which module
 * code is single-stepped and calls out of the module run at full speed up to their return address.
 * CPUID in the module is answered by the tracer, with chosen feature bits cleared. The first
 * failure ends the session and is returned as the result's error.
 */
#include "session.h"

#include <cpuid.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "secret_classes.h"
#include "tracee.h"

namespace orv::trace {
namespace {

constexpr uint8_t kInt3 = 0xCC;

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SameFileName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// The module's mappings in /proc/<pid>/maps: Wine maps a DLL's sections
// from its file like the Linux loader maps a shared object's.
bool FindModule(pid_t pid, const std::string& name, Module* module) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  bool found = false;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode, path;
    fields >> range >> perms >> offset >> device >> inode;
    // Reading to the end of the line after skipping blanks keeps a path with spaces whole.
    // Anonymous mappings leave it empty and are passed over below.
    std::getline(fields >> std::ws, path);
    if (path.empty() || !SameFileName(BaseName(path), name)) continue;
    const uint64_t start = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
    const uint64_t end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
    // The base is the lowest start among the file's mappings, executable or not, because the
    // listing's offsets count from the start of the image. The executable ranges are kept apart,
    // for Module::contains.
    if (!found || start < module->base) module->base = start;
    module->path = path;
    if (perms.find('x') != std::string::npos) module->code.push_back({start, end});
    found = true;
  }
  return found && !module->code.empty();
}

class Runner {
 public:
  Runner(const SessionOptions& options, Disassembly* disassembly, SessionResult* result)
      : options_(options), disassembly_(*disassembly), result_(*result) {}

  void Run();

 private:
  void Fail(const std::string& why) {
    if (result_.error.empty()) result_.error = why;
  }
  bool Plant(uint64_t address);
  void Remove(uint64_t address);
  void AnswerCpuid(user_regs_struct& regs) const;
  bool OnMark(const user_regs_struct& regs);
  bool Discover();
  bool TraceCall(Trace* trace);
  bool RunOutsideCall(uint64_t returnTo, uint64_t stackAtCall);

  const SessionOptions& options_;
  Disassembly& disassembly_;
  SessionResult& result_;
  Tracee tracee_;
  StateLayout layout_ = StateLayout::OfThisMachine();
  int wordBytes_ = 8;
  bool discovered_ = false;
  std::map<uint64_t, uint8_t> planted_;  // address -> original byte
  std::vector<uint64_t> cpuidAt_;
  uint64_t entry_ = 0;
  std::string label_;
};

// Saves the byte under the breakpoint before overwriting it. An address must not be planted again
// before Remove: the second call would save 0xCC as the original, and Remove would then put the
// breakpoint back instead of the code.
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

// Expects rip at the CPUID instruction itself and changes just the caller's copy of the registers,
// so the caller must write them back. The real CPUID runs here, in the tracer, with the subject's
// leaf and subleaf; hidden bits are matched by leaf alone, whatever the subleaf.
void Runner::AnswerCpuid(user_regs_struct& regs) const {
  const uint32_t leaf = static_cast<uint32_t>(regs.rax), subleaf = static_cast<uint32_t>(regs.rcx);
  uint32_t r[4];
  __cpuid_count(leaf, subleaf, r[0], r[1], r[2], r[3]);
  for (const HiddenFeature& hidden : options_.hidden) {
    if (hidden.leaf == leaf) r[hidden.reg] &= ~hidden.bits;
  }
  regs.rax = r[0];
  regs.rbx = r[1];
  regs.rcx = r[2];
  regs.rdx = r[3];
  // CPUID is two bytes long (0F A2), so this resumes after it without executing it.
  regs.rip += 2;
}

bool Runner::Discover() {
  Module module;
  if (!FindModule(tracee_.pid(), options_.module, &module)) {
    Fail("the module " + options_.module + " is not mapped at the first traced call");
    return false;
  }
  // The caller owns the listing, so a later session given the same one skips the objdump run.
  if (disassembly_.instructions.empty()) {
    std::string error;
    if (!Disassemble(options_.objdump, module.path, &disassembly_, &error)) {
      Fail(error);
      return false;
    }
  }
  // For example, "elf64-x86-64" gives 8-byte words and "elf32-i386" gives 4-byte ones. The word
  // size decides how return addresses are read off the stack.
  wordBytes_ = disassembly_.format.find("64") != std::string::npos ? 8 : 4;
  result_.module = module;
  for (const auto& [offset, instruction] : disassembly_.instructions) {
    if (!instruction.cpuid) continue;
    cpuidAt_.push_back(module.base + offset);
    if (!Plant(module.base + offset)) {
      Fail("cannot plant a breakpoint on the module's CPUID");
      return false;
    }
  }
  discovered_ = true;
  return true;
}

bool Runner::OnMark(const user_regs_struct& regs) {
  TraceMark mark{};
  if (!tracee_.ReadMemory(regs.rax & (wordBytes_ == 8 ? ~uint64_t{0} : 0xFFFFFFFFu), &mark,
                          sizeof mark)) {
    Fail("unreadable mark");
    return false;
  }
  // Discovery waits for the first mark because the subject loads the module itself, so it need not
  // be mapped when the subject starts.
  if (!discovered_ && !Discover()) return false;
  label_ = tracee_.ReadText(mark.label);
  entry_ = mark.routine;
  if (!result_.module.contains(entry_)) {
    Fail("the routine of " + label_ + " is not in the module");
    return false;
  }
  return Plant(entry_);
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
    // The trap is reported after the int3 has executed, so rip is one past the breakpoint.
    const uint64_t at = regs.rip - 1;
    if (std::find(cpuidAt_.begin(), cpuidAt_.end(), at) != cpuidAt_.end()) {
      regs.rip = at;
      AnswerCpuid(regs);
      tracee_.SetRegisters(regs);
      continue;
    }
    if (at != returnTo) {
      Fail("an unexpected trap inside a call out of the module");
      return false;
    }
    regs.rip = at;
    tracee_.SetRegisters(regs);
    // A return pops its address, so the stack must end above where it stood at the call. In a
    // 64-bit subject that left with rsp at 0x1000, the real return arrives with 0x1008; a nested
    // call reaching the same address has a lower rsp.
    if (regs.rsp > stackAtCall) break;
    // The same address reached deeper down: step past it and go on.
    Remove(returnTo);
    // The original byte has to be back in place for this step, or the subject would hit the
    // breakpoint again; afterwards it is replanted for the return still to come.
    tracee_.Step();
    Plant(returnTo);
  }
  Remove(returnTo);
  return true;
}

bool Runner::TraceCall(Trace* trace) {
  user_regs_struct regs = tracee_.Registers();
  // The subject stands at the routine's first instruction, with its return address on top of the
  // stack. That address and the stack depth together tell when the call is over.
  const uint64_t finalReturn = tracee_.ReadWord(regs.rsp, wordBytes_);
  const uint64_t entryStack = regs.rsp;
  const Module& module = result_.module;
  bool wasInside = true;
  int signal = 0;
  while (true) {
    const uint64_t rip = regs.rip;
    if (module.contains(rip)) {
      const uint64_t offset = rip - module.base;
      const Instruction* instruction = disassembly_.at(offset);
      // Recorded before the step, while the registers still hold the values the instruction will
      // use to form its addresses and test its flags.
      RecordStep(tracee_, regs, offset, instruction, layout_, wordBytes_, trace);
      wasInside = true;
      // A breakpoint sits on this instruction, so it is answered rather than stepped. `regs`
      // already holds the advanced rip, and the loop goes on without reading the registers again.
      if (instruction != nullptr && instruction->cpuid) {
        AnswerCpuid(regs);
        tracee_.SetRegisters(regs);
        ++result_.cpuidAnswered;
        continue;
      }
      const Stop stop = tracee_.Step(signal);
      signal = 0;
      // A signal that interrupts the step is held and delivered with the next one, so the
      // subject's own handlers still run.
      if (stop.kind == Stop::kSignal) signal = stop.code;
      if (stop.kind == Stop::kExited || stop.kind == Stop::kKilled) {
        Fail("the subject ended inside " + label_);
        return false;
      }
    } else if (rip == finalReturn && regs.rsp > entryStack) {
      return true;
    } else if (wasInside) {
      // The first address outside the module after code inside it is taken as a call out, with its
      // return address on top of the stack.
      RecordCallOut(rip, trace);
      const uint64_t returnTo = tracee_.ReadWord(regs.rsp, wordBytes_);
      if (returnTo == finalReturn) {  // a tail call: it returns for the routine
        if (!RunOutsideCall(returnTo, entryStack)) return false;
        return true;
      }
      if (!RunOutsideCall(returnTo, regs.rsp)) return false;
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

void Runner::Run() {
  std::string error;
  if (!tracee_.Start(options_.argv, &error)) {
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
    const uint64_t at = regs.rip - 1;
    // The order of these tests matters: CPUID and entry breakpoints are int3 bytes too, and must
    // be recognised by address before the last branch takes the trap for a mark.
    if (std::find(cpuidAt_.begin(), cpuidAt_.end(), at) != cpuidAt_.end()) {
      regs.rip = at;
      AnswerCpuid(regs);
      tracee_.SetRegisters(regs);
      ++result_.cpuidAnswered;
    } else if (entry_ != 0 && at == entry_) {
      // The entry's original byte must be restored before TraceCall steps over it. Clearing entry_
      // afterwards means that no traced call is pending until the next mark.
      Remove(entry_);
      regs.rip = entry_;
      tracee_.SetRegisters(regs);
      entry_ = 0;
      result_.windows.push_back({label_, {}});
      if (!TraceCall(&result_.windows.back().trace)) return;
    } else {
      uint8_t byte = 0;
      if (!tracee_.ReadMemory(at, &byte, 1) || byte != kInt3) {
        signal = SIGTRAP;  // not ours
        continue;
      }
      // Here rip stays past the int3, which belongs to the subject's own code, so continuing runs
      // on to the marked call.
      if (!OnMark(regs)) return;
    }
  }
}

}  // namespace

bool Module::contains(uint64_t address) const {
  // Ranges are half-open: with a range of 0x1000 to 0x2000, 0x1FFF is inside and 0x2000 is not.
  for (const auto& [start, end] : code) {
    if (address >= start && address < end) return true;
  }
  return false;
}

SessionResult RunSession(const SessionOptions& options, Disassembly* disassembly) {
  SessionResult result;
  Runner runner(options, disassembly, &result);
  runner.Run();
  return result;
}

}  // namespace orv::trace
