// What each instruction of a module lets the processor's timing see, read
// once from the disassembler's listing: the registers that form an address
// it touches or jumps to, the flags a conditional branch reads, the operands
// of a division, the count of a shift by a register, the mask and vector
// registers that choose which lanes or addresses a masked, gathered or
// scattered access touches. The tracer records exactly these at every
// step; a secret held in a register that reaches none of them is data
// flow, which no timing can see.
#ifndef ORV_CT_TRACE_DISASSEMBLY_H
#define ORV_CT_TRACE_DISASSEMBLY_H

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tests/ct/trace/tracer/registers.h"

namespace orv::trace {

struct MemoryOperand {
  std::optional<GprOperand> base;
  std::optional<GprOperand> index;
  int scale = 1;
  int64_t displacement = 0;
};

struct VectorRegister {
  int bytes;   // 16, 32 or 64: %xmm, %ymm or %zmm
  int number;  // 0..31
};

struct Instruction {
  std::string text;  // as the disassembler wrote it, annotations removed
  std::string mnemonic;
  std::vector<GprOperand> addressing;
  uint32_t conditionFlags = 0;  // EFLAGS bits a conditional branch tests
  bool countedByCx = false;     // rep prefix, loop, jrcxz: the count is timed
  // Division: the dividend registers and the divisor.
  int divisionBits = 0;  // 0: not a division
  std::optional<GprOperand> divisorRegister;
  std::optional<MemoryOperand> divisorMemory;
  // A shift or rotate by a count in a register (%cl, or shlx's and the
  // like's own), and pdep's or pext's mask: operands some cores time.
  std::optional<GprOperand> timedCount;
  std::vector<int> masks;  // k registers read (AVX-512)
  std::vector<VectorRegister> selectors;
  bool cpuid = false;
  bool bmi = false;  // a BMI1 or BMI2 instruction
  // The routine a call or jump leaves for, by the name the listing gives it
  // (a PLT slot's, an import's); empty when it has none.
  std::string callee;
};

struct Disassembly {
  std::string format;  // "elf64-x86-64", "pei-i386", ...
  // Keyed by offset from the module's load address.
  std::unordered_map<uint64_t, Instruction> instructions;
  const Instruction* at(uint64_t offset) const;
};

// Runs `objdump -d` on the module file. False, with a reason, when the
// listing cannot be had.
bool Disassemble(const std::string& objdump, const std::string& file, Disassembly* out,
                 std::string* error);

// One instruction line's text, for tests of the reading.
Instruction DescribeInstruction(const std::string& text);

}  // namespace orv::trace

#endif  // ORV_CT_TRACE_DISASSEMBLY_H
