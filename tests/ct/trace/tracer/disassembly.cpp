/*
 * Runs objdump over a module and turns each listed instruction into a record of what could depend
 * on data: the flags a jump tests, the registers that form an address, masks, shift counts and
 * divisors. Disassemble reads the listing line by line, has DescribeInstruction parse each
 * instruction's AT&T text, and stores the result by offset from the image base, where at() finds
 * it. The import tables have to come before the code in the listing, since jumps through a thunk
 * are named from what has been read by then.
 */
#include "tests/ct/trace/tracer/disassembly.h"

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string_view>

namespace orv::trace {
namespace {

// Bit positions as in the x86 flags register, so a mask can be tested against a saved copy of it.
constexpr uint32_t kCarry = 0x1, kParity = 0x4, kZero = 0x40, kSign = 0x80, kOverflow = 0x800;

// Gives the flags that decide a jump, 0x41 (carry and zero) for jbe, and 0 for a mnemonic not in
// the table. jrcxz and its kin give 0 as well, because they test the count register; countedByCx
// covers them.
uint32_t ConditionFlags(const std::string& m) {
  static const std::unordered_map<std::string, uint32_t> flags = {
      {"jo", kOverflow},
      {"jno", kOverflow},
      {"jb", kCarry},
      {"jae", kCarry},
      {"je", kZero},
      {"jne", kZero},
      {"jbe", kCarry | kZero},
      {"ja", kCarry | kZero},
      {"js", kSign},
      {"jns", kSign},
      {"jp", kParity},
      {"jnp", kParity},
      {"jl", kSign | kOverflow},
      {"jge", kSign | kOverflow},
      {"jle", kZero | kSign | kOverflow},
      {"jg", kZero | kSign | kOverflow},
      {"loope", kZero},
      {"loopne", kZero},
  };
  const auto found = flags.find(m);
  return found == flags.end() ? 0 : found->second;
}

// Sets *repeats for the rep family and otherwise leaves it alone, so the caller clears it once and
// a repeat survives further prefixes.
bool IsPrefix(std::string_view word, bool* repeats) {
  static const char* const kPrefixes[] = {"lock", "notrack", "bnd",   "data16",   "addr32",
                                          "cs",   "ds",      "es",    "fs",       "gs",
                                          "ss",   "rex",     "rex.W", "xacquire", "xrelease"};
  if (word == "rep" || word == "repz" || word == "repnz" || word == "repe" || word == "repne") {
    *repeats = true;
    return true;
  }
  for (const char* prefix : kPrefixes) {
    if (word == prefix) return true;
  }
  return false;
}

// Operands split at top-level commas ("(%rax,%rbx,4)" stays whole).
std::vector<std::string> SplitOperands(std::string_view text) {
  std::vector<std::string> operands;
  std::string current;
  int depth = 0;
  for (char c : text) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      // An empty piece is kept here: ",%rax,4", the inside of "(,%rax,4)", gives "", "%rax" and
      // "4", so the index stays in second place when there is no base.
      operands.push_back(current);
      current.clear();
    } else if (c != ' ') {
      current += c;
    }
  }
  if (!current.empty()) operands.push_back(current);
  return operands;
}

// "%ymm10" gives 32 bytes and number 10. atoi stops at the first non-digit, so "%zmm3{%k1}" still
// gives register 3. MMX names such as "%mm0" are too short and are refused.
bool ParseVector(std::string_view name, VectorRegister* out) {
  if (!name.empty() && name[0] == '%') name.remove_prefix(1);
  if (name.size() < 4 || name.substr(1, 2) != "mm") return false;
  const int bytes = name[0] == 'x' ? 16 : name[0] == 'y' ? 32 : name[0] == 'z' ? 64 : 0;
  if (bytes == 0) return false;
  *out = {bytes, std::atoi(std::string(name.substr(3)).c_str())};
  return true;
}

// "seg:disp(base,index,scale)"; a vector index (gathers, scatters) goes to
// `vectorIndex`.
std::optional<MemoryOperand> ParseMemory(std::string_view text,
                                         std::optional<VectorRegister>* vectorIndex) {
  const size_t open = text.find('(');
  // Registers, immediates and bare addresses have no parenthesis and so yield nothing: no register
  // takes part in their address.
  if (open == std::string_view::npos) return std::nullopt;
  const size_t close = text.find(')', open);
  std::string_view before = text.substr(0, open);
  const size_t colon = before.find(':');
  if (colon != std::string_view::npos) before.remove_prefix(colon + 1);
  MemoryOperand memory;
  // Base 0 lets strtoll take the "0x" and a leading minus: "%fs:0x10(%rax,%rbx,8)" gives
  // displacement 16, base rax, index rbx and scale 8.
  if (!before.empty()) memory.displacement = std::strtoll(std::string(before).c_str(), nullptr, 0);
  const std::vector<std::string> parts = SplitOperands(text.substr(open + 1, close - open - 1));
  GprOperand gpr;
  if (!parts.empty() && ParseGpr(parts[0], &gpr)) memory.base = gpr;
  if (parts.size() > 1) {
    VectorRegister vector;
    if (ParseGpr(parts[1], &gpr)) {
      memory.index = gpr;
    } else if (ParseVector(parts[1], &vector)) {
      *vectorIndex = vector;
    }
  }
  if (parts.size() > 2) memory.scale = std::atoi(parts[2].c_str());
  return memory;
}

// Width of the division in bits, or 0 if the instruction is not an integer division; the full
// match keeps out vector forms such as divps. A suffix decides first, then the register's width:
// "div %rcx" gives 64.
int DivisionBits(const std::string& mnemonic, const std::vector<std::string>& operands) {
  static const std::regex kDivision("^i?div([bwlq]?)$");
  std::smatch match;
  if (!std::regex_match(mnemonic, match, kDivision)) return 0;
  const std::string suffix = match[1];
  if (suffix == "b") return 8;
  if (suffix == "w") return 16;
  if (suffix == "l") return 32;
  if (suffix == "q") return 64;
  GprOperand gpr;
  if (operands.size() == 1 && ParseGpr(operands[0], &gpr)) return gpr.bits;
  return 32;
}

// Collects the mask registers an instruction reads; one named twice is listed twice. In "vpcmpeqd
// %zmm1,%zmm0,%k2{%k1}" the last operand holds both kinds: %k2 is the result and is left out,
// while %k1 follows a brace and is added. The kortest and ktest families write only flags, so
// their last operand counts as read.
void AddMaskReads(Instruction& ins, const std::vector<std::string>& operands) {
  static const std::regex kMask("%k([0-7])");
  const bool readsAll =
      ins.mnemonic.rfind("kortest", 0) == 0 || ins.mnemonic.rfind("ktest", 0) == 0;
  for (size_t i = 0; i < operands.size(); ++i) {
    const std::string& operand = operands[i];
    for (auto m = std::sregex_iterator(operand.begin(), operand.end(), kMask);
         m != std::sregex_iterator(); ++m) {
      const bool inBraces = m->position() > 0 && operand[m->position() - 1] == '{';
      // A plain mask operand in last place is written, not read.
      if (inBraces || readsAll || i + 1 < operands.size()) ins.masks.push_back(std::stoi((*m)[1]));
    }
  }
}

}  // namespace

Instruction DescribeInstruction(const std::string& line) {
  Instruction ins;
  static const std::regex kSymbol("<([A-Za-z_][A-Za-z0-9_.]*)@");
  std::smatch named;
  // Taken from the untouched line, because the cuts below remove the symbol: "call 1030
  // <memcpy@plt>" gives callee "memcpy" and text "call 1030". Without an "@" the callee stays
  // empty.
  if (std::regex_search(line, named, kSymbol)) ins.callee = named[1];
  std::string text = line;
  const size_t comment = text.find('#');
  if (comment != std::string::npos) text.erase(comment);
  const size_t symbol = text.find(" <");
  if (symbol != std::string::npos) text.erase(symbol);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  ins.text = text;

  std::string_view rest = text;
  bool repeats = false;
  while (true) {
    while (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
    const size_t end = rest.find(' ');
    const std::string_view word = rest.substr(0, end);
    // A prefix that is the last word on the line is kept as the mnemonic. This also guards the
    // step below, which needs a real position to cut at.
    if (!IsPrefix(word, &repeats) || end == std::string_view::npos) break;
    rest.remove_prefix(end);
  }
  const size_t end = rest.find(' ');
  ins.mnemonic = std::string(rest.substr(0, end));
  const std::vector<std::string> operands =
      end == std::string_view::npos ? std::vector<std::string>{} : SplitOperands(rest.substr(end));
  const std::string& m = ins.mnemonic;

  if (m == "cpuid") ins.cpuid = true;
  // The names of BMI1 and BMI2 with an optional size suffix. Matching the whole mnemonic keeps
  // SSE's andnps from passing as andn.
  static const std::regex kBmi(
      "^(andn|bextr|blsi|blsmsk|blsr|tzcnt|bzhi|mulx|pdep|pext|rorx|sarx|shlx|shrx)[lq]?$");
  ins.bmi = std::regex_match(m, kBmi);
  ins.conditionFlags = ConditionFlags(m);
  ins.countedByCx =
      repeats || m.rfind("loop", 0) == 0 || m == "jrcxz" || m == "jecxz" || m == "jcxz";
  // Address arithmetic and padding touch no memory.
  const bool touchesMemory = m != "lea" && m.find("nop") == std::string::npos;
  if (touchesMemory) {
    // Every operand is tried, since string moves have two in memory. "vpgatherdd
    // %ymm1,(%rax,%ymm2,4),%ymm0" adds rax to addressing and ymm2 to selectors, whose lanes pick
    // the addresses.
    for (const std::string& operand : operands) {
      std::optional<VectorRegister> vectorIndex;
      const std::optional<MemoryOperand> memory = ParseMemory(operand, &vectorIndex);
      if (!memory) continue;
      if (memory->base) ins.addressing.push_back(*memory->base);
      if (memory->index) ins.addressing.push_back(*memory->index);
      if (vectorIndex) ins.selectors.push_back(*vectorIndex);
    }
  }
  // An indirect jump or call: its target register.
  if ((m.rfind("jmp", 0) == 0 || m.rfind("call", 0) == 0) && operands.size() == 1 &&
      operands[0].rfind("*%", 0) == 0) {
    GprOperand target;
    if (ParseGpr(operands[0].substr(1), &target)) ins.addressing.push_back(target);
  }
  // xlat adds %al to its base as an index, which the operand text does not show.
  if (m == "xlat" || m == "xlatb") ins.addressing.push_back({Gpr::kAx, 8});
  // Masked moves: the mask is a vector (the middle of three operands, or the
  // first of maskmovdqu's two, which writes through %rdi).
  VectorRegister vector;
  if (m.find("maskmov") != std::string::npos) {
    const bool dqu = m.find("maskmovdqu") != std::string::npos || m == "maskmovq";
    // The three-operand forms have the mask in the middle for loads and stores alike: "vpmaskmovd
    // %ymm0,%ymm1,(%rdi)" selects by ymm1.
    const size_t maskAt = dqu ? 0 : 1;
    if (operands.size() > maskAt && ParseVector(operands[maskAt], &vector)) {
      ins.selectors.push_back(vector);
    }
    if (dqu) ins.addressing.push_back({Gpr::kDi, 64});
  }
  static const std::regex kShiftByCl("^(shl|shr|sal|sar|rol|ror|rcl|rcr|shld|shrd)[bwlq]?$");
  static const std::regex kShiftByRegister("^(shlx|shrx|sarx|pdep|pext)[lq]?$");
  GprOperand count;
  // Only a count in %cl is recorded; "shl $3,%eax" has a fixed count and leaves timedCount unset.
  if (std::regex_match(m, kShiftByCl) && !operands.empty() && operands[0] == "%cl") {
    ins.timedCount = GprOperand{Gpr::kCx, 8};
  } else if (std::regex_match(m, kShiftByRegister) && !operands.empty() &&
             ParseGpr(operands[0], &count)) {
    ins.timedCount = count;  // AT&T order: the count (or mask) comes first
  }
  ins.divisionBits = DivisionBits(m, operands);
  if (ins.divisionBits != 0 && operands.size() == 1) {
    GprOperand divisor;
    std::optional<VectorRegister> unused;
    if (ParseGpr(operands[0], &divisor)) {
      ins.divisorRegister = divisor;
    } else {
      // For "divl 0x8(%rsp)" the divisor is in no register, so the parts of its address are kept
      // instead.
      ins.divisorMemory = ParseMemory(operands[0], &unused);
    }
  }
  AddMaskReads(ins, operands);
  return ins;
}

// Null when no instruction starts at the offset, as for one inside an instruction. The pointer
// leads into the map and lasts only as long as its entry.
const Instruction* Disassembly::at(uint64_t offset) const {
  const auto found = instructions.find(offset);
  return found == instructions.end() ? nullptr : &found->second;
}

// Expects an empty *out: the format is taken only while unset, and emplace keeps an entry already
// at an offset. After a failure *out may be partly filled.
bool Disassemble(const std::string& objdump, const std::string& file, Disassembly* out,
                 std::string* error) {
  // -p first: a PE image's header names the base its listing is at.
  const std::string command = "'" + objdump + "' -p -d -w --no-show-raw-insn '" + file + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    *error = "cannot run " + command;
    return false;
  }
  static const std::regex kFormat(".*file format (\\S+).*");
  static const std::regex kLine("^ *([0-9a-f]+):\t(.*)$");
  static const std::regex kImageBase("^ImageBase\\s+([0-9a-fA-F]+)$");
  // A PE image's imports: one row per library naming its first thunk, then
  // per library its routines, whose addresses fill the thunks in order.
  static const std::regex kImportRow(
      "^ [0-9a-f]{8}\t[0-9a-f]{8} [0-9a-f]{8} [0-9a-f]{8} [0-9a-f]{8} ([0-9a-f]{8})$");
  static const std::regex kImportName("^\t[0-9a-f]+\t +[0-9]+ +(\\S+)$");
  std::vector<uint64_t> firstThunks;
  std::unordered_map<uint64_t, std::string> importAt;  // thunk offset -> routine
  int library = -1;
  uint64_t thunk = 0;
  // Stays 0 for a file without an ImageBase line, such as an ELF one, so its listed addresses
  // serve as the offsets.
  uint64_t imageBase = 0;
  char buffer[4096];
  std::string line;
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    line = buffer;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    std::smatch match;
    if (out->format.empty() && std::regex_match(line, match, kFormat)) {
      out->format = match[1];
      continue;
    }
    if (std::regex_match(line, match, kImageBase)) {
      imageBase = std::strtoull(match[1].str().c_str(), nullptr, 16);
      continue;
    }
    if (std::regex_match(line, match, kImportRow)) {
      firstThunks.push_back(std::strtoull(match[1].str().c_str(), nullptr, 16));
      continue;
    }
    if (line.find("\tDLL Name: ") == 0) {
      ++library;
      // The nth library name goes with the nth import row. With no row for it the thunk is 0,
      // which switches off the import names until the next library.
      thunk = library < static_cast<int>(firstThunks.size()) ? firstThunks[library] : 0;
      continue;
    }
    if (thunk != 0 && std::regex_match(line, match, kImportName)) {
      importAt[thunk] = match[1];
      // Thunks in a 32-bit image are four bytes each: with the first at 0x8000, the second routine
      // is at 0x8004.
      thunk += 4;
      continue;
    }
    if (!std::regex_match(line, match, kLine)) continue;
    const uint64_t address = std::strtoull(match[1].str().c_str(), nullptr, 16);
    Instruction ins = DescribeInstruction(match[2]);
    const size_t star = ins.text.find("*0x");
    if (ins.callee.empty() && star != std::string::npos) {  // a jump through an import's thunk
      // Skips the star. With image base 0x400000, "jmp *0x408004" gives slot 0x408004 and looks up
      // 0x8004, the same kind of offset the map is keyed by.
      const uint64_t slot = std::strtoull(ins.text.c_str() + star + 1, nullptr, 16);
      const auto named = importAt.find(slot - imageBase);
      if (named != importAt.end()) ins.callee = named->second;
    }
    out->instructions.emplace(address - imageBase, std::move(ins));
  }
  const int status = pclose(pipe);
  // popen starts a shell, so an objdump that does not exist shows up here as a failed exit status,
  // not as a null pipe above.
  if (status != 0 || out->instructions.empty()) {
    *error = command + " gave no listing";
    return false;
  }
  return true;
}

}  // namespace orv::trace
