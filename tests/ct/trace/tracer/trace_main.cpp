// ct_trace: runs a subject program once per secret class under the tracer
// and compares every traced call with the baseline's.
//
//   ct_trace --objdump <objdump> --module <file name>
//            [--path <block path> --path-needs <needs> --hide <needs>]
//            [--without-bmi] [--needs avx512|avx2] [--expect-leaks]
//            [--seed <n>] -- <subject> [args...]
//
// The subject gets the class as one more argument, "<class>:<seed>", the
// seed (of the fresh random class, the same ten digits in every class)
// drawn anew for every run of the tracer and printed, or given with --seed
// to repeat one. --path pins the module's block path by answering its
// CPUID without the features --hide names (what the paths tried before it
// need), and checks from the traces that the path ran; --path-needs is what
// the path itself needs. Both are lists of cipher/block_paths.table's needs
// ("avx512,avx2", "-" for none), which the build takes from the table.
// --without-bmi hides BMI1 and BMI2 likewise (CBC encryption's portable
// variant, which a BMI machine never runs otherwise) and checks that no BMI
// instruction ran. Without --expect-leaks every traced call must match the
// baseline in every class; with it (the canaries) every canary, the calls
// under one label, must differ from the baseline in some call in some
// class.
// Exit 77 (a skip for CTest) when this machine lacks what the run needs or
// the system refuses tracing.
#include <cpuid.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/ct/trace/secret_classes.h"
#include "tests/ct/trace/tracer/session.h"

namespace orv::trace {
namespace {

// Matches the SKIP_RETURN_CODE convention of CTest; Main returns it before any class is compared,
// so a skip never hides a difference already found.
constexpr int kSkipped = 77;

struct Options {
  std::string objdump, module, path, pathNeeds, hide, needs;
  bool expectLeaks = false;
  bool withoutBmi = false;
  bool seedGiven = false;
  uint32_t seed = 0;
  std::vector<std::string> subject;
};

// Named by CPUID leaf and register: leaf 1 ECX and EDX, leaf 7 subleaf 0 EBX. A field stays 0 when
// the processor lacks the leaf, and the tests below then read the feature as absent.
struct Cpu {
  uint32_t leaf1c = 0, leaf1d = 0, leaf7b = 0;
  uint64_t xcr0 = 0;
};

Cpu ThisCpu() {
  Cpu cpu;
  unsigned a, b, c, d;
  if (__get_cpuid(1, &a, &b, &c, &d)) cpu.leaf1c = c, cpu.leaf1d = d;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) cpu.leaf7b = b;
  // Bit 27 is OSXSAVE. Without it xgetbv raises an invalid-opcode fault, so XCR0 is read only
  // behind this test and otherwise stays 0, which fails both mask checks below.
  if (cpu.leaf1c & (1u << 27)) {
    unsigned lo, hi;
    __asm__ __volatile__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    cpu.xcr0 = (uint64_t{hi} << 32) | lo;
  }
  return cpu;
}

// The instruction bits alone are not enough: the system must also save the registers. XCR0 bits 1
// and 2 stand for XMM and YMM state, so an XCR0 of 0x3 (x87 and XMM only) gives 0x2 under the mask
// and the answer is no.
bool HasAvx2(const Cpu& cpu) {
  return (cpu.leaf1c & (1u << 27)) && (cpu.leaf1c & (1u << 28)) && (cpu.leaf7b & (1u << 5)) &&
         (cpu.xcr0 & 0x6) == 0x6;
}

// Adds AVX512F (bit 16) and AVX512VL (bit 31) to the AVX2 test. The mask 0xE6 is 0x6 plus bits 5
// to 7, the state of the mask registers, the upper halves of the first sixteen ZMM registers and
// the sixteen further ones. An XCR0 of 0x7 passes for AVX2 but fails here.
bool HasAvx512(const Cpu& cpu) {
  return HasAvx2(cpu) && (cpu.leaf7b & (1u << 16)) && (cpu.leaf7b & (1u << 31)) &&
         (cpu.xcr0 & 0xE6) == 0xE6;
}

bool HasSse2(const Cpu& cpu) { return (cpu.leaf1d & (1u << 26)) != 0; }

// One of the `needs` of cipher/block_paths.table: how this machine shows
// it, what to hide from the module's CPUID so that it believes it absent,
// and the widest vector registers a path needing it names.
struct Feature {
  const char* name;
  const char* text;
  bool (*has)(const Cpu&);
  std::vector<HiddenFeature> hidden;
  int registerWidth;  // 512, 256 or 128 bits
};

const std::vector<Feature>& Features() {
  static const std::vector<Feature> features = {
      {"avx512",
       "AVX-512F and AVX-512VL with ZMM state enabled",
       HasAvx512,
       {{7, 1,
         (1u << 16) | (1u << 17) | (1u << 21) | (1u << 26) | (1u << 27) | (1u << 28) | (1u << 30) |
             (1u << 31)},
        {7, 2, (1u << 1) | (1u << 6) | (1u << 11) | (1u << 12) | (1u << 14)}},
       512},
      {"avx2",
       "AVX2 with YMM state enabled",
       HasAvx2,
       {{7, 1, 1u << 5}, {1, 2, (1u << 28) | (1u << 12) | (1u << 29)}},  // AVX2; AVX, FMA, F16C
       256},
      {"sse2", "SSE2", HasSse2, {{1, 3, 1u << 26}}, 128},
  };
  return features;
}

const Feature* FeatureNamed(const std::string& name) {
  for (const Feature& feature : Features()) {
    if (name == feature.name) return &feature;
  }
  return nullptr;
}

// "a,b" as a list; "-" or "" is none.
std::vector<std::string> Items(const std::string& text) {
  std::vector<std::string> items;
  size_t at = 0;
  while (text != "-" && at < text.size()) {
    const size_t comma = text.find(',', at);
    const size_t end = comma == std::string::npos ? text.size() : comma;
    items.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return items;
}

// What a path needs, whether this machine has it, what to hide from the
// module so that it picks that path (the needs of the paths tried before
// it, which the build's table gives), and the widest registers its kernels
// name, which shows that the path really ran.
struct PathPlan {
  std::string needs = "nothing";
  bool available = true;
  std::vector<HiddenFeature> hidden;
  int registerWidth = 0;
};

// What a machine without AVX-512 leaves checked only statically.
constexpr const char kAvx512Unchecked[] =
    "not run here, so checked only statically: the shipped AVX-512 kernels' machine code "
    "(OrvSerpent.so's x1, x2 and x4; the DLL's x1 and its x2 and x4 turns), by the instruction "
    "audit and the operand-timed list (ct.kernel_audit_avx512, ct.plugin_audit, "
    "ct.operand_timed, in both builds); their source text runs under valgrind compiled "
    "for AVX2 (ct.cipher), without the instructions only AVX-512 has (vpternlogd, valignd, "
    "masks)";

const HiddenFeature kHideBmi = {7, 1, (1u << 3) | (1u << 8)};  // BMI1, BMI2

bool PlanFor(const std::string& needs, const std::string& hide, const Cpu& cpu, PathPlan* plan) {
  std::string text;
  for (const std::string& name : Items(needs)) {
    const Feature* feature = FeatureNamed(name);
    if (!feature) return false;
    text += (text.empty() ? "" : "; ") + std::string(feature->text);
    plan->available = plan->available && feature->has(cpu);
    if (feature->registerWidth > plan->registerWidth) plan->registerWidth = feature->registerWidth;
  }
  if (!text.empty()) plan->needs = text;
  for (const std::string& name : Items(hide)) {
    const Feature* feature = FeatureNamed(name);
    if (!feature) return false;
    plan->hidden.insert(plan->hidden.end(), feature->hidden.begin(), feature->hidden.end());
  }
  return true;
}

// A pin that did not take shows in the widest registers the traces name.
std::string PathRanCheck(int registerWidth, const std::vector<Window>& windows) {
  uint64_t xmm = 0, ymm = 0, zmm = 0;
  for (const Window& window : windows) {
    xmm += window.trace.xmmSteps, ymm += window.trace.ymmSteps, zmm += window.trace.zmmSteps;
  }
  std::printf("vector steps: %llu on %%zmm, %llu on %%ymm, %llu on %%xmm\n",
              static_cast<unsigned long long>(zmm), static_cast<unsigned long long>(ymm),
              static_cast<unsigned long long>(xmm));
  if (registerWidth == 512 && zmm == 0) return "no step used %zmm: the AVX-512 kernels did not run";
  if (registerWidth == 256 && (zmm != 0 || ymm == 0)) return "the AVX2 kernels did not run alone";
  if (registerWidth == 128 && (zmm != 0 || ymm != 0 || xmm == 0)) {
    return "the SSE2 kernels did not run alone";
  }
  if (registerWidth == 0 && (zmm != 0 || ymm != 0)) return "a vector kernel ran";
  return "";
}

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--objdump" && hasValue) {
      options->objdump = argv[++i];
    } else if (arg == "--module" && hasValue) {
      options->module = argv[++i];
    } else if (arg == "--path" && hasValue) {
      options->path = argv[++i];
    } else if (arg == "--path-needs" && hasValue) {
      options->pathNeeds = argv[++i];
    } else if (arg == "--hide" && hasValue) {
      options->hide = argv[++i];
    } else if (arg == "--needs" && hasValue) {
      options->needs = argv[++i];
    } else if (arg == "--without-bmi") {
      options->withoutBmi = true;
    } else if (arg == "--seed" && hasValue) {
      options->seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
      options->seedGiven = true;
    } else if (arg == "--expect-leaks") {
      options->expectLeaks = true;
    } else if (arg == "--") {
      options->subject.assign(argv + i + 1, argv + argc);
      break;
    } else {
      std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
      return false;
    }
  }
  const bool pinComplete = options->path.empty() == options->pathNeeds.empty() &&
                           options->path.empty() == options->hide.empty();
  return !options->objdump.empty() && !options->module.empty() && !options->subject.empty() &&
         pinComplete;
}

int Main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: ct_trace --objdump <objdump> --module <name> [--path <path> "
                 "--path-needs <needs> --hide <needs>] [--without-bmi] [--needs avx512|avx2] "
                 "[--expect-leaks] [--seed <n>] "
                 "-- <subject> [args...]\n");
    return 2;
  }
  const Cpu cpu = ThisCpu();
  SessionOptions session{{}, options.module, options.objdump, {}};
  PathPlan plan;
  if (!options.path.empty()) {
    if (!PlanFor(options.pathNeeds, options.hide, cpu, &plan)) {
      std::fprintf(stderr, "unknown need in --path-needs %s or --hide %s\n",
                   options.pathNeeds.c_str(), options.hide.c_str());
      return 2;
    }
    if (!plan.available) {
      std::printf("SKIPPED: the %s path needs %s, which this machine lacks\n", options.path.c_str(),
                  plan.needs.c_str());
      if (options.path == "avx512") std::printf("%s\n", kAvx512Unchecked);
      return kSkipped;
    }
    session.hidden = plan.hidden;
  }
  if (options.withoutBmi) session.hidden.push_back(kHideBmi);
  if ((options.needs == "avx512" && !HasAvx512(cpu)) ||
      (options.needs == "avx2" && !HasAvx2(cpu))) {
    std::printf("SKIPPED: needs %s, which this machine lacks\n", options.needs.c_str());
    return kSkipped;
  }

  if (!options.seedGiven) options.seed = std::random_device{}();
  std::printf("class %s: seed %u (--seed %u repeats this run)\n",
              kSecretClassNames[kFreshRandomClass], options.seed, options.seed);
  const auto started = std::chrono::steady_clock::now();
  Disassembly disassembly;
  std::vector<Window> baseline;
  std::vector<std::string> leaks;  // per window: the first difference found
  bool failed = false;
  uint64_t steps = 0;
  for (int secretClass = 0; secretClass < kSecretClassCount; ++secretClass) {
    session.argv = options.subject;
    // The same length in every class: the arguments' bytes sit on the
    // subject's stack, and its addresses must not move with the class.
    char classArgument[32];
    std::snprintf(classArgument, sizeof classArgument, "%d:%010u", secretClass, options.seed);
    session.argv.push_back(classArgument);
    const SessionResult run = RunSession(session, &disassembly);
    if (!run.ok() && secretClass == 0 && run.windows.empty() &&
        run.error.find("could not be traced") != std::string::npos) {
      std::printf("SKIPPED: ptrace refused (%s)\n", run.error.c_str());
      return kSkipped;
    }
    if (!run.ok() || run.exitCode != 0) {
      std::printf("%sFAILED: class %s: %s (exit %d)\n", run.output.c_str(),
                  kSecretClassNames[secretClass],
                  run.ok() ? "the subject failed" : run.error.c_str(), run.exitCode);
      return 1;
    }
    if (!plan.hidden.empty() && run.cpuidAnswered == 0) {
      std::printf("FAILED: the module never asked CPUID: the %s path cannot be pinned\n",
                  options.path.c_str());
      return 1;
    }
    if (options.withoutBmi && run.cpuidAnswered == 0) {
      std::printf("FAILED: the module never asked CPUID: BMI cannot be hidden from it\n");
      return 1;
    }
    if (secretClass == 0) {
      baseline = run.windows;
      leaks.assign(baseline.size(), "");
      if (baseline.empty()) {
        std::printf("FAILED: the subject marked no call\n");
        return 1;
      }
      std::printf("module %s at 0x%llx; %zu calls traced per class, %d classes\n",
                  run.module.path.c_str(), static_cast<unsigned long long>(run.module.base),
                  baseline.size(), kSecretClassCount);
      for (const Window& window : baseline) {
        std::printf("  %-40s %8zu steps, %4llu calls out\n", window.label.c_str(),
                    window.trace.steps.size() - window.trace.callsOut,
                    static_cast<unsigned long long>(window.trace.callsOut));
      }
      if (options.withoutBmi) {
        uint64_t bmi = 0;
        for (const Window& window : baseline) bmi += window.trace.bmiSteps;
        std::printf("BMI steps: %llu\n", static_cast<unsigned long long>(bmi));
        if (bmi != 0) {
          std::printf("FAILED: BMI hidden, yet BMI instructions ran\n");
          return 1;
        }
      }
      if (!options.path.empty()) {
        const std::string notRun = PathRanCheck(plan.registerWidth, baseline);
        if (!notRun.empty()) {
          std::printf("FAILED: pinned path %s: %s\n", options.path.c_str(), notRun.c_str());
          return 1;
        }
      }
    } else if (run.windows.size() != baseline.size()) {
      std::printf("FAILED: class %s traced %zu calls, the baseline %zu\n",
                  kSecretClassNames[secretClass], run.windows.size(), baseline.size());
      return 1;
    }
    for (size_t w = 0; w < run.windows.size(); ++w) {
      steps += run.windows[w].trace.steps.size();
      if (run.windows[w].trace.undecodedSteps != 0) {
        std::printf("FAILED: %s ran %llu steps at offsets the listing of %s does not decode\n",
                    run.windows[w].label.c_str(),
                    static_cast<unsigned long long>(run.windows[w].trace.undecodedSteps),
                    run.module.path.c_str());
        return 1;
      }
      if (secretClass == 0) continue;
      const Window& window = run.windows[w];
      if (window.label != baseline[w].label) {
        std::printf("FAILED: class %s traced %s where the baseline traced %s\n",
                    kSecretClassNames[secretClass], window.label.c_str(),
                    baseline[w].label.c_str());
        return 1;
      }
      const auto difference = FirstDifference(baseline[w].trace, window.trace, disassembly);
      if (!difference) continue;
      if (leaks[w].empty()) {
        leaks[w] = std::string(kSecretClassNames[secretClass]) + ", " + *difference;
      }
      if (!options.expectLeaks) {
        std::printf("FAILED: %s, class %s differs from the baseline at %s\n", window.label.c_str(),
                    kSecretClassNames[secretClass], difference->c_str());
        failed = true;
      }
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%llu steps traced in %.1f s\n", static_cast<unsigned long long>(steps), seconds);
  if (options.expectLeaks) {
    // Per label, in the order first traced: the first difference of any call.
    std::vector<std::pair<std::string, std::string>> canaries;
    for (size_t w = 0; w < baseline.size(); ++w) {
      auto found = std::find_if(canaries.begin(), canaries.end(),
                                [&](const auto& c) { return c.first == baseline[w].label; });
      if (found == canaries.end()) {
        canaries.push_back({baseline[w].label, leaks[w]});
      } else if (found->second.empty()) {
        found->second = leaks[w];
      }
    }
    for (const auto& [label, leak] : canaries) {
      if (leak.empty()) {
        std::printf("FAILED: canary %s NOT caught: every class traced like the baseline\n",
                    label.c_str());
        failed = true;
      } else {
        std::printf("caught: %s: %s\n", label.c_str(), leak.c_str());
      }
    }
    if (!failed) std::printf("every canary caught\n");
    return failed ? 1 : 0;
  }
  if (failed) return 1;
  std::printf("every traced call ran the same in every class\n");
  return 0;
}

}  // namespace
}  // namespace orv::trace

int main(int argc, char** argv) { return orv::trace::Main(argc, argv); }
