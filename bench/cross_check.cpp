/*
 * Runs each implementation once over the same bytes and compares the results, with the mode
 * layer's ciphertext as the reference. CrossCheckAll goes through both key sizes in ECB and CBC,
 * and CheckCase sends each case through the cores, the plug-ins and the peers. Every comparison
 * gets a fresh job or object, so no chaining value carries over from the one before. Disagreements
 * are appended to one report string. The plug-ins must be loaded first, because PluginMisuse
 * answers with text when none is, and that alone makes the report non-empty.
 */
#include "bench/cross_check.h"

#include <exception>
#include <optional>
#include <string>

#include "bench/ours.h"
#include "bench/peers.h"
#include "cipher/block_runs.h"

namespace orv::bench {
namespace {

// 65,536 bytes are 4,096 whole Serpent blocks; ECB and CBC without padding need whole blocks.
constexpr size_t kCheckedBytes = 64 * 1024;

// From one buffer into another, as timed. The output starts as a copy of the
// input so that a job working in place on it (Botan's CBC) is checked too.
Bytes RunOnce(JobMaker make, Operation op, const Bytes& key, const Bytes& data) {
  Bytes out = data;
  const JobParams params{op, key, SharedWorkload().iv, data.data(), out.data(), data.size()};
  make(params)();
  return out;
}

std::optional<Bytes> PluginRun(const std::string& label, Operation op, const Bytes& key,
                               const Bytes& data) {
  // PluginOnce hands back bytes of its own, so this buffer only fills the field.
  Bytes unused(data.size());
  return PluginOnce(label, {op, key, SharedWorkload().iv, data.data(), unused.data(), data.size()});
}

std::string Who(const char* what, const std::string& path) {
  return path.empty() ? std::string(what) : std::string(what) + " [" + path + "]";
}

struct Case {
  Operation encrypt;
  Operation decrypt;
  const Bytes& key;
};

std::string Label(const char* who, Operation op, const Bytes& key) {
  return std::string(who) + ", " + OperationName(op) + ", " + std::to_string(key.size()) +
         "-byte key";
}

void Expect(bool agrees, const std::string& label, std::string* report) {
  if (!agrees) *report += "  " + label + ": differs from our mode layer's result\n";
}

void CheckCase(const Case& c, const Bytes& plain, std::string* report) {
  const Bytes cipher = RunOnce(&ModeLayerBlocks, c.encrypt, c.key, plain);
  // A routine that merely copied its input would pass the round trip below, so unchanged output is
  // reported separately.
  if (cipher == plain)
    *report += "  " + Label("our mode layer", c.encrypt, c.key) + ": no change\n";
  Expect(RunOnce(&ModeLayerBlocks, c.decrypt, c.key, cipher) == plain,
         Label("our mode layer", c.decrypt, c.key), report);
  for (const BlockRunPath* path : MachinePaths()) {
    const JobMaker core = [path](const JobParams& p) { return CoreBlocksOn(*path, p); };
    const std::string who = Who("our multi-block core", path->name);
    // CoreBlocksOn throws for CBC encryption, and nothing here would catch it.
    if (c.encrypt == Operation::EcbEncrypt) {
      Expect(RunOnce(core, c.encrypt, c.key, plain) == cipher, Label(who.c_str(), c.encrypt, c.key),
             report);
    }
    Expect(RunOnce(core, c.decrypt, c.key, cipher) == plain, Label(who.c_str(), c.decrypt, c.key),
           report);
  }
  for (const std::string& label : LoadedPluginLabels()) {
    const std::string who = Who("our plug-in", label);
    // A nil answer arrives as nullopt, which equals no Bytes, so it counts as a disagreement.
    Expect(PluginRun(label, c.encrypt, c.key, plain) == cipher,
           Label(who.c_str(), c.encrypt, c.key), report);
    Expect(PluginRun(label, c.decrypt, c.key, cipher) == plain,
           Label(who.c_str(), c.decrypt, c.key), report);
  }
  for (const Peer& peer : Peers()) {
    // A peer that throws becomes a line in the report, and the remaining peers still run.
    try {
      Expect(RunOnce(peer.blocks, c.encrypt, c.key, plain) == cipher,
             Label(peer.name, c.encrypt, c.key), report);
      Expect(RunOnce(peer.blocks, c.decrypt, c.key, cipher) == plain,
             Label(peer.name, c.decrypt, c.key), report);
    } catch (const std::exception& e) {
      *report += "  " + Label(peer.name, c.encrypt, c.key) + ": " + e.what() + "\n";
    }
  }
}

}  // namespace

std::string CrossCheckAll() {
  const Workload& w = SharedWorkload();
  const Bytes plain(w.input, w.input + kCheckedBytes);
  std::string report;
  for (const Bytes* key : {&w.key16, &w.key32}) {
    CheckCase({Operation::EcbEncrypt, Operation::EcbDecrypt, *key}, plain, &report);
    CheckCase({Operation::CbcEncrypt, Operation::CbcDecrypt, *key}, plain, &report);
  }
  // Asked last, so that it covers the plug-in runs above.
  const std::string misuse = PluginMisuse();
  if (!misuse.empty()) report += "  the stand-in host saw plug-in misuse:\n" + misuse;
  return report;
}

}  // namespace orv::bench
