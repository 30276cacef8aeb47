/*
 * Translates between the assembler's spelling of the general-purpose registers and a register plus
 * part, and reads that part from a stopped tracee's saved registers. One table, scanned in both
 * directions, covers the eight registers with irregular names; %r8 to %r15 are parsed and spelled
 * by rule instead. The functions share no mutable state, and a GprOperand from ParseGpr can go to
 * Read or GprName as it is.
 */
#include "tests/ct/trace/tracer/registers.h"

namespace orv::trace {
namespace {

// bits alone cannot tell %al from %ah, since both are 8 bits wide; highByte separates them.
struct Name {
  const char* text;
  Gpr gpr;
  int bits;
  bool highByte;
};

constexpr Name kNames[] = {
    {"rax", Gpr::kAx, 64, false}, {"eax", Gpr::kAx, 32, false}, {"ax", Gpr::kAx, 16, false},
    {"al", Gpr::kAx, 8, false},   {"ah", Gpr::kAx, 8, true},    {"rbx", Gpr::kBx, 64, false},
    {"ebx", Gpr::kBx, 32, false}, {"bx", Gpr::kBx, 16, false},  {"bl", Gpr::kBx, 8, false},
    {"bh", Gpr::kBx, 8, true},    {"rcx", Gpr::kCx, 64, false}, {"ecx", Gpr::kCx, 32, false},
    {"cx", Gpr::kCx, 16, false},  {"cl", Gpr::kCx, 8, false},   {"ch", Gpr::kCx, 8, true},
    {"rdx", Gpr::kDx, 64, false}, {"edx", Gpr::kDx, 32, false}, {"dx", Gpr::kDx, 16, false},
    {"dl", Gpr::kDx, 8, false},   {"dh", Gpr::kDx, 8, true},    {"rsi", Gpr::kSi, 64, false},
    {"esi", Gpr::kSi, 32, false}, {"si", Gpr::kSi, 16, false},  {"sil", Gpr::kSi, 8, false},
    {"rdi", Gpr::kDi, 64, false}, {"edi", Gpr::kDi, 32, false}, {"di", Gpr::kDi, 16, false},
    {"dil", Gpr::kDi, 8, false},  {"rbp", Gpr::kBp, 64, false}, {"ebp", Gpr::kBp, 32, false},
    {"bp", Gpr::kBp, 16, false},  {"bpl", Gpr::kBp, 8, false},  {"rsp", Gpr::kSp, 64, false},
    {"esp", Gpr::kSp, 32, false}, {"sp", Gpr::kSp, 16, false},  {"spl", Gpr::kSp, 8, false},
};

// Indexed by register number minus 8, so the order must follow the numbers.
constexpr Gpr kNumbered[] = {Gpr::k8,  Gpr::k9,  Gpr::k10, Gpr::k11,
                             Gpr::k12, Gpr::k13, Gpr::k14, Gpr::k15};

}  // namespace

// Accepts the name with or without its leading %. On failure *operand is left untouched, because
// it is written only just before a return of true.
bool ParseGpr(std::string_view name, GprOperand* operand) {
  if (!name.empty() && name[0] == '%') name.remove_prefix(1);
  for (const Name& known : kNames) {
    if (name == known.text) {
      *operand = {known.gpr, known.bits, known.highByte};
      return true;
    }
  }
  // %r8 .. %r15 with an optional d, w or b for the part.
  if (name.size() < 2 || name[0] != 'r') return false;
  size_t digits = 1;
  int number = 0;
  while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') {
    number = 10 * number + (name[digits++] - '0');
  }
  // Rejects a bare "r" name without digits, such as "rip", and keeps the index into kNumbered
  // within 0..7.
  if (digits == 1 || number < 8 || number > 15) return false;
  const std::string_view suffix = name.substr(digits);
  int bits = 0;
  if (suffix.empty()) bits = 64;
  if (suffix == "d") bits = 32;
  if (suffix == "w") bits = 16;
  if (suffix == "b") bits = 8;
  // Bits still 0 means an unknown suffix: "r9d" gives 32 bits, "r9x" is refused.
  if (bits == 0) return false;
  *operand = {kNumbered[number - 8], bits, false};
  return true;
}

uint64_t Read(const user_regs_struct& regs, Gpr gpr) {
  switch (gpr) {
    case Gpr::kAx:
      return regs.rax;
    case Gpr::kBx:
      return regs.rbx;
    case Gpr::kCx:
      return regs.rcx;
    case Gpr::kDx:
      return regs.rdx;
    case Gpr::kSi:
      return regs.rsi;
    case Gpr::kDi:
      return regs.rdi;
    case Gpr::kBp:
      return regs.rbp;
    case Gpr::kSp:
      return regs.rsp;
    case Gpr::k8:
      return regs.r8;
    case Gpr::k9:
      return regs.r9;
    case Gpr::k10:
      return regs.r10;
    case Gpr::k11:
      return regs.r11;
    case Gpr::k12:
      return regs.r12;
    case Gpr::k13:
      return regs.r13;
    case Gpr::k14:
      return regs.r14;
    case Gpr::k15:
      return regs.r15;
  }
  return 0;
}

// With rax = 0x1234, %ah reads 0x12 and %al reads 0x34. The 64-bit case returns before the mask is
// built, since shifting a 64-bit value by 64 is undefined.
uint64_t Read(const user_regs_struct& regs, const GprOperand& operand) {
  const uint64_t whole = Read(regs, operand.gpr);
  if (operand.highByte) return (whole >> 8) & 0xFF;
  if (operand.bits == 64) return whole;
  return whole & ((uint64_t{1} << operand.bits) - 1);
}

std::string GprName(const GprOperand& operand) {
  for (const Name& known : kNames) {
    if (known.gpr == operand.gpr && known.bits == operand.bits &&
        known.highByte == operand.highByte) {
      return std::string("%") + known.text;
    }
  }
  // Reached only for operands the table lacks. The number comes from the enumerator's distance to
  // k8, so k8..k15 must stay consecutive: k10 gives 2 + 8 = 10.
  const int number = static_cast<int>(operand.gpr) - static_cast<int>(Gpr::k8) + 8;
  const char* suffix = operand.bits == 64   ? ""
                       : operand.bits == 32 ? "d"
                       : operand.bits == 16 ? "w"
                                            : "b";
  return "%r" + std::to_string(number) + suffix;
}

}  // namespace orv::trace
