// The general-purpose registers by name, as the disassembler writes them,
// and their values in a stopped tracee. A 32-bit tracee's registers arrive
// zero-extended in the same record, so one table serves both builds.
#ifndef ORV_CT_TRACE_REGISTERS_H
#define ORV_CT_TRACE_REGISTERS_H

#include <sys/user.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace orv::trace {

enum class Gpr { kAx, kBx, kCx, kDx, kSi, kDi, kBp, kSp, k8, k9, k10, k11, k12, k13, k14, k15 };

struct GprOperand {
  Gpr gpr;
  int bits;               // 8, 16, 32 or 64: the part the instruction names
  bool highByte = false;  // %ah, %bh, %ch, %dh
};

// "%eax", "%r9d", "%al"...: false for anything else (%rip, vector and mask
// registers, segments).
bool ParseGpr(std::string_view name, GprOperand* operand);

uint64_t Read(const user_regs_struct& regs, Gpr gpr);
uint64_t Read(const user_regs_struct& regs, const GprOperand& operand);

std::string GprName(const GprOperand& operand);

}  // namespace orv::trace

#endif  // ORV_CT_TRACE_REGISTERS_H
