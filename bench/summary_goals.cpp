// The speed goals: each a set of ratios (or figures) measured in this run and
// the target its worst one must reach.
#include <cstdio>

#include "bench/ours.h"
#include "bench/peers.h"
#include "bench/summary_parts.h"
#include "cipher/block_runs.h"

namespace orv::bench {
namespace {

// One goal: the smallest of its cells must reach `target` (with atMost, the
// largest must not exceed it). A goal this machine cannot measure says why
// instead (it is then neither met nor missed).
struct Goal {
  // The goals below fill these fields by position, so their order must not change.
  std::string text;
  double target;
  bool atMost;
  // Each cell is a label and its figure. An empty figure means one side was not measured, and a
  // single such cell makes PrintGoals report the goal as INCOMPLETE.
  std::vector<std::pair<std::string, std::optional<double>>> cells;
  std::string notMeasurable;
};

// CBC encryption is left out because each block needs the ciphertext of the one before it, so one
// message cannot be spread over several blocks at once.
constexpr Operation kMultiBlockOperations[] = {Operation::EcbEncrypt, Operation::EcbDecrypt,
                                               Operation::CbcDecrypt};

bool MachineHasPath(const std::string& name) {
  for (const BlockRunPath* path : MachinePaths()) {
    if (name == path->name) return true;
  }
  return false;
}

std::string DllWhere(const DllMeasurement& m) {
  return m.path + " " + OperationName(m.op) + " " + SizeName(m.bytes);
}

// Each operation in `ops`, whatever it is, is divided by libgcrypt's CBC decryption at the same
// key and size. With 660 MB/s in `column` and 200 for libgcrypt the cell is 3.3. `text` is only
// printed; `target` alone decides, so the two must be changed together.
Goal ThroughputOverGcryptCbcDecrypt(const Lookup& at, const std::string& text,
                                    const std::string& column, std::vector<Operation> ops,
                                    double target) {
  Goal goal{text, target, false, {}, {}};
  for (size_t key : kKeySizes) {
    for (size_t bytes : kWideSizes) {
      const std::optional<double> gcrypt = at.mbps(Operation::CbcDecrypt, key, bytes, "libgcrypt");
      for (Operation op : ops)
        goal.cells.push_back(
            {Where(op, key, bytes), Ratio(at.mbps(op, key, bytes, column), gcrypt)});
    }
  }
  return goal;
}

// ECB encryption against decryption over every key and wide size, one path's column.
Goal EncryptOverDecrypt(const Lookup& at, const char* path, const std::string& what,
                        const std::string& column) {
  // Both sides come from the same column, so this compares one path with itself: 190 MB/s
  // encrypting against 200 decrypting gives 0.95, which just meets the target.
  Goal goal{std::string("ECB enc >= 0.95 x ECB dec [") + path + "], " + what, 0.95, false, {}, {}};
  for (size_t key : kKeySizes) {
    for (size_t bytes : kWideSizes) {
      goal.cells.push_back({Where(Operation::EcbEncrypt, key, bytes),
                            Ratio(at.mbps(Operation::EcbEncrypt, key, bytes, column),
                                  at.mbps(Operation::EcbDecrypt, key, bytes, column))});
    }
  }
  return goal;
}

// The path CPUID chooses here, which the plug-in and mode-layer columns run.
std::string ChosenPathName() { return ChosenBlockRunPath().name; }

// A goal on the columns CPUID's choice runs, stated for the path it holds
// for: the line names that path, and where the machine chooses another the
// goal is not measurable here.
Goal OnChosenPath(Goal goal, const char* setFor) {
  goal.text += std::string(" [") + setFor + "]";
  if (ChosenPathName() != setFor)
    goal.notMeasurable = std::string("set for ") + setFor + "; CPUID chooses " + ChosenPathName();
  return goal;
}

void AddEarlierGoals(const Lookup& at, const std::vector<DllMeasurement>& dll,
                     std::vector<Goal>* goals) {
  // Set where the plug-in ran AVX-512.
  goals->push_back(OnChosenPath(
      ThroughputOverGcryptCbcDecrypt(at, "plug-in ECB enc >= 3.0 x libgcrypt's CBC decrypt",
                                     kPluginColumn, {Operation::EcbEncrypt}, 3.0),
      "avx512"));
  goals->push_back(OnChosenPath(
      ThroughputOverGcryptCbcDecrypt(at, "plug-in ECB dec, CBC dec >= 3.3 x libgcrypt's CBC dec",
                                     kPluginColumn, {Operation::EcbDecrypt, Operation::CbcDecrypt},
                                     3.3),
      "avx512"));
  goals->push_back(ThroughputOverGcryptCbcDecrypt(
      at, "ECB enc/dec and CBC dec >= 1.05 x libgcrypt's CBC decrypt [" + ChosenPathName() + "]",
      kOursColumn, {Operation::EcbEncrypt, Operation::EcbDecrypt, Operation::CbcDecrypt}, 1.05));

  for (const BlockRunPath* path : MachinePaths()) {
    if (path->encryptKernels[0] == nullptr) continue;
    const DllMeasurement* m = FindDll(dll, path->name, Operation::EcbEncrypt, kMiB);
    if (m == nullptr) continue;
    const double target = std::string(path->name) == "avx512" ? 0.7 : 0.8;
    char text[96];
    std::snprintf(text, sizeof text, "32-bit DLL >= %.1f x x86-64 plug-in, ECB enc [%s]", target,
                  path->name);
    goals->push_back(
        {text, target, false, {{DllWhere(*m), Ratio(m->dllPlugin, m->x86Plugin)}}, {}});
  }

  for (const BlockRunPath* path : MachinePaths()) {
    if (path->encryptKernels[0] == nullptr)
      continue;  // one block at a time: not a multi-block path
    goals->push_back(EncryptOverDecrypt(at, path->name, "core", CoreColumnFor(path->name)));
  }

  Goal prepare{"PrepareKey <= libgcrypt's key set-up (their ns / ours)", 1.0, false, {}, {}};
  Goal constructor{"keyType-2 constructor <= 1.5 x PrepareKey", 1.5, true, {}, {}};
  for (size_t key : kKeySizes) {
    const std::string where = std::to_string(key) + "-byte key";
    const std::optional<double> ours = at.keyNs(key, kPrepareKeyColumn);
    prepare.cells.push_back({where, Ratio(at.keyNs(key, "libgcrypt"), ours)});
    constructor.cells.push_back({where, Ratio(at.keyNs(key, kConstructorColumn), ours)});
  }
  goals->push_back(prepare);
  goals->push_back(constructor);

  Goal overBotan{
      "ECB enc/dec >= 1.5 x Botan 2's ECB [" + ChosenPathName() + "]", 1.5, false, {}, {}};
  Goal cbcEncrypt{"CBC encrypt >= 1.15 x the fastest peer", 1.15, false, {}, {}};
  Goal plugin{"plug-in 1 MiB >= 0.95 x our mode layer", 0.95, false, {}, {}};
  for (size_t key : kKeySizes) {
    for (size_t bytes : kWideSizes) {
      for (Operation op : {Operation::EcbEncrypt, Operation::EcbDecrypt}) {
        overBotan.cells.push_back(
            {Where(op, key, bytes),
             Ratio(at.mbps(op, key, bytes, kOursColumn), at.mbps(op, key, bytes, "Botan 2"))});
      }
      std::optional<double> fastest;
      for (const Peer& peer : Peers()) {
        const std::optional<double> theirs = at.mbps(Operation::CbcEncrypt, key, bytes, peer.name);
        if (theirs && (!fastest || *theirs > *fastest)) fastest = theirs;
      }
      cbcEncrypt.cells.push_back(
          {Where(Operation::CbcEncrypt, key, bytes),
           Ratio(at.mbps(Operation::CbcEncrypt, key, bytes, kOursColumn), fastest)});
    }
    for (Operation op : kAllOperations) {
      plugin.cells.push_back({Where(op, key, kMiB), Ratio(at.mbps(op, key, kMiB, kPluginColumn),
                                                          at.mbps(op, key, kMiB, kOursColumn))});
    }
  }
  goals->push_back(overBotan);
  goals->push_back(cbcEncrypt);
  goals->push_back(plugin);
}

const char kNoAvx512[] = "this machine has no AVX-512 path";

// 1: the 32-bit DLL against our x86-64 plug-in, both pinned to AVX-512.
Goal DllOnAvx512(const std::vector<DllMeasurement>& dll) {
  Goal goal{
      "DLL [avx512] >= 0.6 x x86-64 plug-in [avx512], ECB enc/dec, CBC dec", 0.6, false, {}, {}};
  // The cells are still filled in below, but PrintGoals does not look at them once this reason is
  // set.
  if (!MachineHasPath("avx512")) goal.notMeasurable = kNoAvx512;
  for (Operation op : kMultiBlockOperations) {
    for (size_t bytes : kWideSizes) {
      const DllMeasurement* m = FindDll(dll, "avx512", op, bytes);
      // The label is built by hand, not with DllWhere, because it is needed even when there is no
      // row to take it from.
      goal.cells.push_back({std::string("avx512 ") + OperationName(op) + " " + SizeName(bytes),
                            m ? Ratio(m->dllPlugin, m->x86Plugin) : std::nullopt});
    }
  }
  return goal;
}

// 2: a figure for the DLL in every operation, on every path the machine
// has, both through the host and in the kernel alone (1: measured, 0: not).
Goal DllInEveryOperation(const std::vector<DllMeasurement>& dll) {
  Goal goal{"DLL measured in every operation on every path (1 = measured)", 1.0, false, {}, {}};
  for (const BlockRunPath* path : MachinePaths()) {
    for (Operation op : kAllOperations) {
      const DllMeasurement* m = FindDll(dll, path->name, op, kMiB);
      // A row alone is not enough, since either DLL side may be "-". The cell becomes 0.0 and not
      // an empty value, so a gap shows up here as NOT MET, with the first gap named, and not as
      // INCOMPLETE.
      const bool measured = m && m->dllPlugin && m->dllKernel;
      goal.cells.push_back(
          {std::string(path->name) + " " + OperationName(op) + " 1 MiB", measured ? 1.0 : 0.0});
    }
  }
  return goal;
}

// 3, 32-bit half: encryption against decryption in the DLL, per path.
void DllEncryptOverDecrypt(const std::vector<DllMeasurement>& dll, std::vector<Goal>* goals) {
  for (const BlockRunPath* path : MachinePaths()) {
    if (path->encryptKernels[0] == nullptr) continue;
    Goal goal{std::string("ECB enc >= 0.95 x ECB dec [") + path->name + "], 32-bit DLL",
              0.95,
              false,
              {},
              {}};
    for (size_t bytes : kWideSizes) {
      const DllMeasurement* enc = FindDll(dll, path->name, Operation::EcbEncrypt, bytes);
      const DllMeasurement* dec = FindDll(dll, path->name, Operation::EcbDecrypt, bytes);
      const std::string where = std::string("ECB encrypt ") + SizeName(bytes);
      goal.cells.push_back(
          {where + " plug-in", enc && dec ? Ratio(enc->dllPlugin, dec->dllPlugin) : std::nullopt});
      goal.cells.push_back(
          {where + " kernel", enc && dec ? Ratio(enc->dllKernel, dec->dllKernel) : std::nullopt});
    }
    goals->push_back(goal);
  }
}

// 3, x86-64 half through the pinned plug-ins (the core's is an earlier goal).
void PluginEncryptOverDecrypt(const Lookup& at, std::vector<Goal>* goals) {
  for (const BlockRunPath* path : MachinePaths()) {
    if (path->encryptKernels[0] == nullptr) continue;
    goals->push_back(
        EncryptOverDecrypt(at, path->name, "x86-64 plug-in", PluginColumnFor(path->name)));
  }
}

// 4: the AVX-512 plug-in against Debian libgcrypt's fastest mode.
Goal Avx512OverGcrypt(const Lookup& at) {
  Goal goal = ThroughputOverGcryptCbcDecrypt(
      at, "plug-in [avx512] ECB enc/dec, CBC dec >= 4.5 x libgcrypt's CBC dec",
      PluginColumnFor("avx512"),
      {Operation::EcbEncrypt, Operation::EcbDecrypt, Operation::CbcDecrypt}, 4.5);
  // Set after the cells are built, so the goal is listed with its reason instead of as INCOMPLETE.
  if (!MachineHasPath("avx512")) goal.notMeasurable = kNoAvx512;
  return goal;
}

// 5: serial CBC encryption through the plug-in.
Goal SerialCbcOverPeers(const Lookup& at) {
  Goal goal{"plug-in CBC encrypt >= 1.4 x the fastest peer", 1.4, false, {}, {}};
  for (size_t key : kKeySizes) {
    for (size_t bytes : kWideSizes) {
      std::optional<double> fastest;
      for (const Peer& peer : Peers()) {
        const std::optional<double> theirs = at.mbps(Operation::CbcEncrypt, key, bytes, peer.name);
        if (theirs && (!fastest || *theirs > *fastest)) fastest = theirs;
      }
      goal.cells.push_back(
          {Where(Operation::CbcEncrypt, key, bytes),
           Ratio(at.mbps(Operation::CbcEncrypt, key, bytes, kPluginColumn), fastest)});
    }
  }
  return goal;
}

// 6: short messages, the plug-in's own share of each call.
void SmallMessageGoals(const Lookup& at, std::vector<Goal>* goals) {
  // On the path CPUID chooses: the plug-in column's.
  Goal overhead{"own overhead per call beyond the block work <= 40 ns [" + ChosenPathName() + "]",
                40,
                true,
                {},
                {}};
  for (Operation op : kAllOperations) {
    for (size_t bytes : kSmallSizes) {
      const std::optional<double> own = OwnNs(at, op, bytes);
      const std::optional<double> core = at.callNs(op, 16, bytes, kCoreColumn);
      overhead.cells.push_back(
          {Where(op, 16, bytes), own && core ? std::optional<double>(*own - *core) : std::nullopt});
    }
  }
  goals->push_back(overhead);
  for (auto [bytes, target] : {std::pair<size_t, double>{256, 0.5}, {1024, 0.8}}) {
    char text[96];
    std::snprintf(text, sizeof text, "own rate at %s >= %.1f x the plug-in's 1 MiB rate [%s]",
                  SizeName(bytes).c_str(), target, ChosenPathName().c_str());
    Goal goal{text, target, false, {}, {}};
    for (Operation op : kAllOperations) {
      const std::optional<double> own = OwnNs(at, op, bytes);
      std::optional<double> rate;
      if (own && *own > 0) rate = 1e3 * static_cast<double>(bytes) / *own;
      goal.cells.push_back(
          {Where(op, 16, bytes), Ratio(rate, at.mbps(op, 16, kMiB, kPluginColumn))});
    }
    goals->push_back(goal);
  }
}

const char kNoAvx2[] = "this machine has no AVX2 path";

// Fourth round, 1: the DLL against our x86-64 plug-in, both pinned to AVX2,
// the path of most processors that run a 32-bit host.
Goal DllOnAvx2(const std::vector<DllMeasurement>& dll) {
  Goal goal{
      "DLL [avx2] >= 0.85 x x86-64 plug-in [avx2], ECB enc/dec, CBC dec", 0.85, false, {}, {}};
  if (!MachineHasPath("avx2")) goal.notMeasurable = kNoAvx2;
  for (Operation op : kMultiBlockOperations) {
    for (size_t bytes : kWideSizes) {
      const DllMeasurement* m = FindDll(dll, "avx2", op, bytes);
      goal.cells.push_back({std::string("avx2 ") + OperationName(op) + " " + SizeName(bytes),
                            m ? Ratio(m->dllPlugin, m->x86Plugin) : std::nullopt});
    }
  }
  return goal;
}

// Fourth round, 2: x86-64 AVX2 near its floor. The floor is in core cycles
// per byte, which this benchmark does not measure; its stand-in on a Zen 3
// core was 1.19 x libgcrypt 1.12's CBC decryption, at 64 KiB.
Goal Avx2NearItsFloor(const Lookup& at) {
  Goal goal{"plug-in [avx2] 64 KiB ECB enc/dec, CBC dec >= 1.19 x libgcrypt's CBC dec",
            1.19,
            false,
            {},
            {}};
  if (!MachineHasPath("avx2")) goal.notMeasurable = kNoAvx2;
  const size_t bytes = size_t{64} << 10;
  for (size_t key : kKeySizes) {
    const std::optional<double> gcrypt = at.mbps(Operation::CbcDecrypt, key, bytes, "libgcrypt");
    for (Operation op : kMultiBlockOperations) {
      goal.cells.push_back(
          {Where(op, key, bytes), Ratio(at.mbps(op, key, bytes, PluginColumnFor("avx2")), gcrypt)});
    }
  }
  return goal;
}

// Fourth round, 3: the DLL's SSE2 path against a 32-bit Botan's SSSE3,
// which this benchmark has no build of.
Goal DllSse2OverBotan() {
  Goal goal{"DLL [sse2] >= 2.2 x 32-bit Botan 3 (SSSE3), ECB enc/dec, CBC dec", 2.2, false, {}, {}};
  goal.notMeasurable = "no 32-bit Botan in this benchmark";
  return goal;
}

// Fourth round, 5: serial CBC encryption through the plug-in.
Goal SerialCbcOverPeersAgain(const Lookup& at) {
  Goal goal = SerialCbcOverPeers(at);
  goal.text = "plug-in CBC encrypt >= 1.3 x the fastest peer";
  goal.target = 1.3;
  return goal;
}

std::vector<Goal> Goals(const Lookup& at, const std::vector<DllMeasurement>& dll) {
  std::vector<Goal> goals;
  AddEarlierGoals(at, dll, &goals);
  goals.push_back(DllOnAvx512(dll));
  goals.push_back(DllInEveryOperation(dll));
  DllEncryptOverDecrypt(dll, &goals);
  PluginEncryptOverDecrypt(at, &goals);
  goals.push_back(Avx512OverGcrypt(at));
  goals.push_back(SerialCbcOverPeers(at));
  SmallMessageGoals(at, &goals);
  goals.push_back(DllOnAvx2(dll));
  goals.push_back(Avx2NearItsFloor(at));
  goals.push_back(DllSse2OverBotan());
  goals.push_back(SerialCbcOverPeersAgain(at));
  return goals;
}

}  // namespace

void PrintGoals(const Lookup& at, const std::vector<DllMeasurement>& dll) {
  std::printf(
      "\nGoals (ratios within this run; the worst cell of each goal decides: the lowest, or\n"
      "for an 'at most' goal the highest)\n");
  if (dll.empty()) std::printf("  (the 32-bit DLL goals need ./dev.sh bench)\n");
  for (const Goal& goal : Goals(at, dll)) {
    // Checked before the cells, so a goal this machine cannot measure gets no verdict from them.
    if (!goal.notMeasurable.empty()) {
      std::printf("  %-14s %-66s (%s)\n", "NOT MEASURABLE", goal.text.c_str(),
                  goal.notMeasurable.c_str());
      continue;
    }
    std::optional<double> worst;
    std::string worstWhere = "-";
    bool missing = false;
    for (const auto& [where, ratio] : goal.cells) {
      if (!ratio) {
        missing = true;
        continue;
      }
      // The comparison is strict, so among equal cells the first one is named. For ratios 1.2, 0.9
      // and 1.0 the worst is 0.9, or 1.2 when the goal is an upper limit.
      if (!worst || (goal.atMost ? *ratio > *worst : *ratio < *worst)) {
        worst = ratio;
        worstWhere = where;
      }
    }
    // With no figure at all `worst` is empty and the goal cannot be met.
    const bool met = worst && (goal.atMost ? *worst <= goal.target : *worst >= goal.target);
    // A missing cell outranks the result: the goal reads INCOMPLETE even if the measured cells
    // already pass or fail, though the worst of them is still printed.
    const char* verdict = missing ? "INCOMPLETE" : (met ? "met" : "NOT MET");
    std::printf("  %-14s %-66s %s %s (%s)\n", verdict, goal.text.c_str(),
                goal.atMost ? "highest" : "lowest", Cell(worst, "%.2f").c_str(),
                worstWhere.c_str());
  }
}

}  // namespace orv::bench
