// One traced child process: started stopped under ptrace with address-space
// randomisation off (so that every run of the same program gets the same
// addresses for the same allocations), resumed, stepped and read.
#ifndef ORV_CT_TRACE_TRACEE_H
#define ORV_CT_TRACE_TRACEE_H

#include <sys/types.h>
#include <sys/user.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orv::trace {

struct Stop {
  enum Kind { kExited, kKilled, kTrap, kSignal } kind;
  int code = 0;  // exit status, or the signal
};

class Tracee {
 public:
  // Forks and execs `argv` under ptrace, its output going to `output`;
  // false with a reason when the system refuses tracing.
  bool Start(const std::vector<std::string>& argv, int output, std::string* error);
  ~Tracee();
  Tracee() = default;
  Tracee(const Tracee&) = delete;
  Tracee& operator=(const Tracee&) = delete;

  pid_t pid() const { return pid_; }

  // Resume until the next stop that is not an exec; `signal` is delivered.
  Stop Continue(int signal = 0);
  Stop Step(int signal = 0);

  user_regs_struct Registers() const;
  void SetRegisters(const user_regs_struct& regs) const;
  // The extended state (XSAVE layout); empty where the system gives none.
  const std::vector<uint8_t>& ExtendedState();

  bool ReadMemory(uint64_t address, void* into, size_t bytes) const;
  bool WriteMemory(uint64_t address, const void* from, size_t bytes) const;
  uint64_t ReadWord(uint64_t address, int bytes) const;
  std::string ReadText(uint64_t address) const;

 private:
  Stop Wait();
  pid_t pid_ = -1;
  int memory_ = -1;  // /proc/<pid>/mem
  bool exited_ = false;
  std::vector<uint8_t> xstate_;
};

}  // namespace orv::trace

#endif  // ORV_CT_TRACE_TRACEE_H
