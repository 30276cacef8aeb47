// The tracer's two judgements that no canary pins down alone: what an
// instruction of the listing lets timing see, and when two traces differ.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/ct/trace/tracer/disassembly.h"
#include "tests/ct/trace/tracer/trace.h"

namespace orv::trace {
namespace {

// Keeps the operands in the order they were recorded, so the comparison with a case's list checks
// order as well as names: `%rax` before `%rbx` for `(%rax,%rbx,4)`.
std::vector<std::string> AddressNames(const Instruction& ins) {
  std::vector<std::string> names;
  for (const GprOperand& reg : ins.addressing) names.push_back(GprName(reg));
  return names;
}

// `text` is one instruction as the listing prints it, in AT&T syntax. An empty `addressing` is an
// expectation too: no general register may be reported for it.
struct AddressCase {
  const char* text;
  std::vector<std::string> addressing;
};

// A `%rip`-relative or bare `%fs:0x28` operand has an address no general register forms, so it
// expects none. An indirect `jmp *%rax` does expect its register, since the value decides where
// execution goes. `xlat` reads `%al` as an index that its operand text leaves out.
TEST(TracerListing, RecordsTheRegistersThatFormAnAddress) {
  const AddressCase cases[] = {
      {"mov    0x10(%rax,%rbx,4),%ecx", {"%rax", "%rbx"}},
      {"movzbl (%edx,%ebx,1),%ebx", {"%edx", "%ebx"}},
      {"vmovdqu32 (%r9),%zmm1", {"%r9"}},
      {"mov    %eax,-0x8(%r13d)", {"%r13d"}},
      {"mov    %gs:(%r8),%r9", {"%r8"}},
      {"mov    %fs:0x28,%rax", {}},
      {"call   *0x2fe2(%rip)        # 4018 <memcpy@GLIBC>", {}},
      {"jmp    *%rax", {"%rax"}},
      {"notrack jmp *%rdx", {"%rdx"}},
      {"call   *0x8(%esi)", {"%esi"}},
      {"rep stos %rax,%es:(%rdi)", {"%rdi"}},
      {"xlat   %ds:(%rbx)", {"%rbx", "%al"}},
      // Address arithmetic and padding touch nothing.
      {"lea    0x10(%rax,%rbx,4),%rcx", {}},
      {"nopw   0x0(%rax,%rax,1)", {}},
      {"cs nopw 0x0(%rax,%rax,1)", {}},
      {"vpternlogd $0x96,%zmm2,%zmm1,%zmm0", {}},
  };
  for (const AddressCase& c : cases) {
    EXPECT_EQ(AddressNames(DescribeInstruction(c.text)), c.addressing) << c.text;
  }
}

TEST(TracerListing, RecordsWhatBranchesCountsAndDivisionsRead) {
  // The expected masks are EFLAGS bits: 0x1 carry, 0x40 zero, 0x80 sign, 0x800 overflow. `jle` is
  // taken when zero is set or sign differs from overflow, so it needs three bits, while `jmp`
  // tests none.
  EXPECT_EQ(DescribeInstruction("je     1114 <f+0x14>").conditionFlags, 0x40u);
  EXPECT_EQ(DescribeInstruction("jb     20").conditionFlags, 0x1u);
  EXPECT_EQ(DescribeInstruction("jle    40").conditionFlags, 0x40u | 0x80u | 0x800u);
  EXPECT_EQ(DescribeInstruction("jmp    40").conditionFlags, 0u);
  EXPECT_EQ(DescribeInstruction("add    %eax,%ebx").conditionFlags, 0u);

  // A `rep` prefix and `loop` both run as often as the count register says. The same `movsb`
  // without the prefix moves one byte and never reads it.
  EXPECT_TRUE(DescribeInstruction("rep movsb %ds:(%rsi),%es:(%rdi)").countedByCx);
  EXPECT_TRUE(DescribeInstruction("loop   10").countedByCx);
  EXPECT_FALSE(DescribeInstruction("movsb  %ds:(%rsi),%es:(%rdi)").countedByCx);

  // The single operand of `div` is the divisor. Its width comes from the register's name here
  // (`%ecx` is 32 bits, `%cl` 8), and from the mnemonic's suffix when the divisor lies in memory
  // (`idivq` is 64, `divl` 32).
  const Instruction byRegister = DescribeInstruction("div    %ecx");
  EXPECT_EQ(byRegister.divisionBits, 32);
  // ASSERT, not EXPECT: the next check dereferences the optional, so the test has to stop here if
  // it is empty.
  ASSERT_TRUE(byRegister.divisorRegister.has_value());
  EXPECT_EQ(GprName(*byRegister.divisorRegister), "%ecx");
  EXPECT_EQ(DescribeInstruction("idiv   %cl").divisionBits, 8);
  EXPECT_EQ(DescribeInstruction("idivq  (%rsi)").divisionBits, 64);
  const Instruction byMemory = DescribeInstruction("divl   0x8(%esp)");
  EXPECT_EQ(byMemory.divisionBits, 32);
  ASSERT_TRUE(byMemory.divisorMemory.has_value());
  EXPECT_EQ(byMemory.divisorMemory->displacement, 8);
  // Packed floating-point division shares the `div` prefix but must not be taken for an integer
  // division.
  EXPECT_EQ(DescribeInstruction("divps  %xmm1,%xmm0").divisionBits, 0);

  EXPECT_TRUE(DescribeInstruction("cpuid").cpuid);
  // Counts some cores time: a shift's %cl, a shlx's count, pdep's mask.
  const std::pair<const char*, const char*> counted[] = {
      {"shl    %cl,%edx", "%cl"},
      {"rorq   %cl,%rax", "%cl"},
      {"shlx   %r12d,0x34(%r15),%edi", "%r12d"},
      {"pdep   %ecx,%eax,%edx", "%ecx"},
  };
  // In AT&T order the count, or the mask of `pdep`, is the first operand. The `shlx` row also has
  // a memory operand, whose `%r15` must not be mistaken for the count.
  for (const auto& [text, count] : counted) {
    const Instruction ins = DescribeInstruction(text);
    ASSERT_TRUE(ins.timedCount.has_value()) << text;
    EXPECT_EQ(GprName(*ins.timedCount), count) << text;
  }
  // An immediate count is part of the instruction itself, so it cannot vary between runs and is
  // not recorded.
  EXPECT_FALSE(DescribeInstruction("shl    $0x6,%rax").timedCount.has_value());
  EXPECT_FALSE(DescribeInstruction("rorx   $0xb,%esi,%esi").timedCount.has_value());
  // `rorxl` checks that a size suffix does not hide a BMI instruction, and `and` that its likeness
  // to `andn` does not make it one.
  EXPECT_TRUE(DescribeInstruction("andn   %eax,%ebx,%ecx").bmi);
  EXPECT_TRUE(DescribeInstruction("rorxl  $0xb,%esi,%esi").bmi);
  EXPECT_FALSE(DescribeInstruction("and    %eax,%ebx").bmi);
}

// Which routine a call out takes: its arguments are compared as many as it
// takes, and a host entry (no name) as many as the widest takes.
TEST(TracerListing, NamesTheRoutineACallLeavesFor) {
  // The name comes from the symbol in angle brackets, cut at the `@`, so a symbol version or
  // `@plt` does not keep the routine from being recognised.
  const Instruction plt =
      DescribeInstruction("jmp    *0x5bfd2(%rip)        # 5d010 <memcpy@GLIBC_2.14>");
  EXPECT_EQ(plt.callee, "memcpy");
  EXPECT_EQ(ArgumentCount(plt.callee), 3);
  EXPECT_EQ(DescribeInstruction("call   1030 <malloc@plt>").callee, "malloc");
  const Instruction host = DescribeInstruction("call   *0x8(%rbx)");
  EXPECT_EQ(host.callee, "");
  EXPECT_EQ(ArgumentCount(host.callee), 2);
  // A named routine that is not known gets six, the capacity of `CallArguments::words`.
  EXPECT_EQ(ArgumentCount("some_routine"), 6);
}

// `masks` holds the numbers of the opmask registers read, in operand order. Widths are in bytes:
// 64 for `%zmm`, 32 for `%ymm`, 16 for `%xmm`.
struct SelectorCase {
  const char* text;
  std::vector<int> masks;
  std::vector<int> selectorBytes;  // one entry per vector selector: its width
};

// A gather expects both its opmask and its index vector, because the index lanes form the
// addresses it loads from.
TEST(TracerListing, RecordsTheMasksAndVectorsThatPickLanes) {
  const SelectorCase cases[] = {
      {"vmovdqu32 %zmm0,(%rsi){%k1}", {1}, {}},
      {"vpaddd %zmm1,%zmm2,%zmm3{%k7}{z}", {7}, {}},
      {"kmovw  %k2,%eax", {2}, {}},
      {"kortestw %k1,%k3", {1, 3}, {}},
      // A mask written is not read.
      {"kmovw  %eax,%k1", {}, {}},
      {"vpmovd2m %zmm0,%k1", {}, {}},
      {"vpgatherdd (%rax,%zmm1,4),%zmm0{%k2}", {2}, {64}},
      {"vpmaskmovd %ymm0,%ymm1,(%rsi)", {}, {32}},
      {"vpmaskmovd (%rdi),%xmm2,%xmm3", {}, {16}},
      {"maskmovdqu %xmm1,%xmm0", {}, {16}},
  };
  for (const SelectorCase& c : cases) {
    const Instruction ins = DescribeInstruction(c.text);
    EXPECT_EQ(ins.masks, c.masks) << c.text;
    std::vector<int> widths;
    for (const VectorRegister& reg : ins.selectors) widths.push_back(reg.bytes);
    EXPECT_EQ(widths, c.selectorBytes) << c.text;
  }
  // The selector is the index `%zmm1`, not the destination `%zmm0`; the widths compared above
  // could not tell them apart.
  EXPECT_EQ(DescribeInstruction("vpgatherdd (%rax,%zmm1,4),%zmm0{%k2}").selectors[0].number, 1);
  // `maskmovdqu` stores through `%rdi` although its text never names it.
  EXPECT_EQ(AddressNames(DescribeInstruction("maskmovdqu %xmm1,%xmm0")),
            std::vector<std::string>{"%rdi"});
}

// Two instructions: a load through %rax at 0x10, a return at 0x14.
Disassembly TwoInstructions() {
  Disassembly listing;
  listing.instructions.emplace(0x10, DescribeInstruction("mov    (%rax),%ecx"));
  listing.instructions.emplace(0x14, DescribeInstruction("ret"));
  return listing;
}

// A step at `offset` with the stack pointer and, for the load, its address.
void AddStep(Trace& trace, uint64_t offset, std::vector<uint64_t> values) {
  // `first` is the size of `values` before this step's are appended, so the step must be pushed
  // before the insert. After a step with two values, the next gets `first` 2.
  trace.steps.push_back(
      {offset, static_cast<uint32_t>(trace.values.size()), static_cast<uint32_t>(values.size())});
  trace.values.insert(trace.values.end(), values.begin(), values.end());
}

// Each variant departs from its baseline in one respect, so the expected message shows which kind
// of difference was found.
TEST(TracerComparison, NamesTheFirstStepThatDiffers) {
  const Disassembly listing = TwoInstructions();
  Trace baseline;
  AddStep(baseline, 0x10, {0x7000, 0x5000});
  AddStep(baseline, 0x14, {0x7000});

  Trace same = baseline;
  EXPECT_FALSE(FirstDifference(baseline, same, listing).has_value());

  Trace otherAddress;
  AddStep(otherAddress, 0x10, {0x7000, 0x5040});
  AddStep(otherAddress, 0x14, {0x7000});
  const auto address = FirstDifference(baseline, otherAddress, listing);
  ASSERT_TRUE(address.has_value());
  EXPECT_NE(address->find("step 0"), std::string::npos) << *address;
  EXPECT_NE(address->find("%rax (address) is 0x5000 in the baseline, 0x5040 here"),
            std::string::npos)
      << *address;

  // Step 0 matches, so the report must pass over it and name step 1.
  Trace otherStack;
  AddStep(otherStack, 0x10, {0x7000, 0x5000});
  AddStep(otherStack, 0x14, {0x6ff0});
  const auto stack = FirstDifference(baseline, otherStack, listing);
  ASSERT_TRUE(stack.has_value());
  EXPECT_NE(stack->find("step 1: +0x14 `ret`: stack pointer"), std::string::npos) << *stack;

  // This trace is also one step shorter, yet the differing offsets at step 0 are what must be
  // reported, not the length.
  Trace otherPath;
  AddStep(otherPath, 0x14, {0x7000});
  const auto path = FirstDifference(baseline, otherPath, listing);
  ASSERT_TRUE(path.has_value());
  EXPECT_NE(path->find("the baseline ran +0x10 `mov    (%rax),%ecx`, this run +0x14 `ret`"),
            std::string::npos)
      << *path;

  // The one step both traces have is equal, which leaves only the step counts to differ.
  Trace shorter;
  AddStep(shorter, 0x10, {0x7000, 0x5000});
  const auto length = FirstDifference(baseline, shorter, listing);
  ASSERT_TRUE(length.has_value());
  EXPECT_NE(length->find("took 2 steps, this run 1"), std::string::npos) << *length;

  // `count` is 3, so only the first three words are arguments; the initialiser leaves the rest
  // zero.
  const CallArguments copy = {{0x5000, 0x6000, 64}, 3};
  Trace otherCall = baseline;
  RecordCallOut(0x1000, copy, &otherCall);
  Trace call = baseline;
  RecordCallOut(0x2000, copy, &call);
  const auto target = FirstDifference(call, otherCall, listing);
  ASSERT_TRUE(target.has_value());
  EXPECT_NE(target->find("went to 0x2000 in the baseline, to 0x1000 here"), std::string::npos)
      << *target;

  // The same routine, its source address moved by a secret row.
  Trace otherSource = baseline;
  // The message counts argument words from 1, so word 2 is `words[1]`: 0x6000 in `call`, 0x6040
  // here, with the target and the other two words equal.
  RecordCallOut(0x2000, {{0x5000, 0x6040, 64}, 3}, &otherSource);
  const auto source = FirstDifference(call, otherSource, listing);
  ASSERT_TRUE(source.has_value());
  EXPECT_NE(source->find("to 0x2000: argument word 2 is 0x6000 in the baseline, 0x6040 here"),
            std::string::npos)
      << *source;
}

}  // namespace
}  // namespace orv::trace
