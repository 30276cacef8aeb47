#include "bench/cross_check.h"

#include <exception>
#include <optional>

#include "bench/ours.h"
#include "bench/peers.h"

namespace orv::bench {
namespace {

constexpr size_t kCheckedBytes = 64 * 1024;

// From one buffer into another, as timed. The output starts as a copy of the
// input so that a job working in place on it (Botan's CBC) is checked too.
Bytes RunOnce(JobMaker make, Operation op, const Bytes& key, const Bytes& data) {
  Bytes out = data;
  const JobParams params{op, key, SharedWorkload().iv, data.data(), out.data(), data.size()};
  make(params)();
  return out;
}

std::optional<Bytes> PluginRun(Operation op, const Bytes& key, const Bytes& data) {
  Bytes unused(data.size());
  return PluginOnce({op, key, SharedWorkload().iv, data.data(), unused.data(), data.size()});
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
  if (cipher == plain)
    *report += "  " + Label("our mode layer", c.encrypt, c.key) + ": no change\n";
  Expect(RunOnce(&ModeLayerBlocks, c.decrypt, c.key, cipher) == plain,
         Label("our mode layer", c.decrypt, c.key), report);
  if (c.encrypt == Operation::EcbEncrypt) {
    Expect(RunOnce(&CoreBlocks, c.encrypt, c.key, plain) == cipher,
           Label("our multi-block core", c.encrypt, c.key), report);
  }
  Expect(RunOnce(&CoreBlocks, c.decrypt, c.key, cipher) == plain,
         Label("our multi-block core", c.decrypt, c.key), report);
  Expect(PluginRun(c.encrypt, c.key, plain) == cipher, Label("our plug-in", c.encrypt, c.key),
         report);
  Expect(PluginRun(c.decrypt, c.key, cipher) == plain, Label("our plug-in", c.decrypt, c.key),
         report);
  for (const Peer& peer : Peers()) {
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
  const std::string misuse = PluginMisuse();
  if (!misuse.empty()) report += "  the stand-in host saw plug-in misuse:\n" + misuse;
  return report;
}

}  // namespace orv::bench
