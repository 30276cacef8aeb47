/*
 * Runs a child under ptrace and turns its wait statuses into Stop values. Start forks, lets the
 * child stop itself, sets the trace options and resumes it to its first exec; only then are its
 * registers and memory those of the wanted program. Continue and Step resume it and go through
 * Wait, which also notes when the child is gone, so that the destructor does not signal a process
 * already reaped. Memory access goes through a descriptor on /proc that belongs to one address
 * space and has to be reopened after an exec.
 */
#include "tests/ct/trace/tracer/tracee.h"

#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/personality.h>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orv::trace {

bool Tracee::Start(const std::vector<std::string>& argv, int output, std::string* error) {
  // Carries an errno from the child. A successful exec closes the write end through O_CLOEXEC, so
  // the parent reads end of file for success and a whole int for failure.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  pid_ = fork();
  if (pid_ < 0) {
    *error = std::string("fork: ") + std::strerror(errno);
    return false;
  }
  if (pid_ == 0) {
    close(report[0]);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    int failure = 0;
    // Both settings survive the exec: the personality takes effect when the new image is laid out,
    // and the parent stays the tracer.
    if (personality(ADDR_NO_RANDOMIZE) == -1 || ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
      failure = errno;
    } else {
      // Holds the child until the parent has set its options; otherwise the exec could happen
      // before PTRACE_O_TRACEEXEC is in force.
      raise(SIGSTOP);
      execvp(args[0], args.data());
      failure = errno;
    }
    if (write(report[1], &failure, sizeof failure) < 0) _exit(126);
    _exit(127);
  }
  // While the parent held its own copy of the write end, the read below would not see end of file
  // after a successful exec and would block.
  close(report[1]);
  int status = 0;
  // A child that failed before its stop has exited and is reaped by this wait, hence exited_
  // below.
  if (waitpid(pid_, &status, 0) != pid_ || !WIFSTOPPED(status)) {
    int failure = 0;
    const bool told = read(report[0], &failure, sizeof failure) == sizeof failure;
    close(report[0]);
    *error = std::string("the child could not be traced: ") +
             (told ? std::strerror(failure) : "it stopped for no tracer");
    exited_ = true;
    return false;
  }
  // With TRACEEXEC an exec arrives as an event that Wait can tell from a plain SIGTRAP; EXITKILL
  // ends the child if the tracer dies.
  ptrace(PTRACE_SETOPTIONS, pid_, nullptr,
         reinterpret_cast<void*>(PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL));
  // Stopped at the first exec, or gone if it failed (the pipe says why).
  ptrace(PTRACE_CONT, pid_, nullptr, nullptr);
  const Stop first = Wait();
  int failure = 0;
  const bool failed = read(report[0], &failure, sizeof failure) == sizeof failure;
  close(report[0]);
  if (failed || first.kind != Stop::kTrap || first.code != -1) {
    *error = "cannot start " + argv[0] + (failed ? std::string(": ") + std::strerror(failure) : "");
    return false;
  }
  // Opened only after the exec, because the descriptor stays tied to the address space present at
  // opening.
  memory_ = open(("/proc/" + std::to_string(pid_) + "/mem").c_str(), O_RDWR | O_CLOEXEC);
  return memory_ >= 0;
}

Tracee::~Tracee() {
  if (memory_ >= 0) close(memory_);
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
  }
}

Stop Tracee::Wait() {
  while (true) {
    int status = 0;
    if (waitpid(pid_, &status, __WALL) != pid_) {
      exited_ = true;
      return {Stop::kKilled, 0};
    }
    if (WIFEXITED(status)) {
      exited_ = true;
      return {Stop::kExited, WEXITSTATUS(status)};
    }
    if (WIFSIGNALED(status)) {
      exited_ = true;
      return {Stop::kKilled, WTERMSIG(status)};
    }
    const int signal = WSTOPSIG(status);
    // The event number sits above the signal in the status; code -1 marks an exec for Start and
    // Continue.
    if (signal == SIGTRAP && (status >> 16) == PTRACE_EVENT_EXEC) {
      // Until the program the test named runs, exec after exec (Wine's
      // loaders) just continues; the caller sees the first stop after it.
      return {Stop::kTrap, -1};
    }
    if (signal == SIGTRAP) return {Stop::kTrap, SIGTRAP};
    return {Stop::kSignal, signal};
  }
}

Stop Tracee::Continue(int signal) {
  while (true) {
    ptrace(PTRACE_CONT, pid_, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(signal)));
    const Stop stop = Wait();
    if (stop.kind == Stop::kTrap && stop.code == -1) {
      // The signal was delivered by the first resume and must not be sent again to the new
      // program.
      signal = 0;
      if (memory_ >= 0) close(memory_);
      memory_ = open(("/proc/" + std::to_string(pid_) + "/mem").c_str(), O_RDWR | O_CLOEXEC);
      continue;
    }
    return stop;
  }
}

// Unlike Continue, this hands an exec stop to the caller as code -1.
Stop Tracee::Step(int signal) {
  ptrace(PTRACE_SINGLESTEP, pid_, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(signal)));
  return Wait();
}

user_regs_struct Tracee::Registers() const {
  user_regs_struct regs{};
  ptrace(PTRACE_GETREGS, pid_, nullptr, &regs);
  return regs;
}

void Tracee::SetRegisters(const user_regs_struct& regs) const {
  ptrace(PTRACE_SETREGS, pid_, nullptr, const_cast<user_regs_struct*>(&regs));
}

const std::vector<uint8_t>& Tracee::ExtendedState() {
  // Room for the kernel to fill; it writes the real length back into iov_len. The returned
  // reference is overwritten by the next call.
  xstate_.resize(16384);
  iovec io{xstate_.data(), xstate_.size()};
  if (ptrace(PTRACE_GETREGSET, pid_, reinterpret_cast<void*>(NT_X86_XSTATE), &io) != 0) {
    xstate_.clear();
  } else {
    xstate_.resize(io.iov_len);
  }
  return xstate_;
}

bool Tracee::ReadMemory(uint64_t address, void* into, size_t bytes) const {
  return pread(memory_, into, bytes, static_cast<off_t>(address)) == static_cast<ssize_t>(bytes);
}

bool Tracee::WriteMemory(uint64_t address, const void* from, size_t bytes) const {
  return pwrite(memory_, from, bytes, static_cast<off_t>(address)) == static_cast<ssize_t>(bytes);
}

uint64_t Tracee::ReadWord(uint64_t address, int bytes) const {
  uint64_t word = 0;
  // x86 is little-endian, so 4 bytes land in the low half and the upper half stays 0.
  ReadMemory(address, &word, static_cast<size_t>(bytes));
  return word;
}

std::string Tracee::ReadText(uint64_t address) const {
  // Reading byte by byte lets a string end just before an unmapped page; a larger read there would
  // come back short and count as failed.
  std::string text;
  char c = 0;
  while (text.size() < 256 && ReadMemory(address + text.size(), &c, 1) && c != '\0') text += c;
  return text;
}

}  // namespace orv::trace
