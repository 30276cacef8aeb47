// The subject of the plug-in's trace check: loads the plug-in through the
// stand-in host, as a host program does, and makes the calls the tracer
// compares, each with the secrets of one class.
//
//   ct_trace_plugin_subject <plug-in> constructors <class>
//   ct_trace_plugin_subject <plug-in> blocks <block counts> <CBC encryption counts> <class>
//   ct_trace_plugin_subject <plug-in> streaming <class>
//
// constructors: both constructors, every key length family with every key
// type, and the byte sweep of 32-byte keys (secret_classes.h). Counts are
// comma-separated numbers of 16-byte blocks: ECB both ways and CBC
// decryption run over the first list, CBC encryption (one block after the
// other on every path) over the second. streaming: Encrypt and Decrypt in
// pieces that leave bytes held and complete them, then both Finish
// methods, in ECB and CBC. Every run makes the
// same allocations in the same order whatever the class, so that under the
// tracer (address-space randomisation off) pointers compare from run to run.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "standin_host/serpent_class.h"
#include "standin_host/standin_host.h"
#include "tests/ct/trace/secret_classes.h"

namespace {

using orv::standin::HostObject;
using orv::standin::kKeyTypeBoth;
using orv::standin::kModeCbc;
using orv::standin::kModeEcb;
using orv::standin::OwnedString;
using orv::standin::PluginHost;
using orv::trace::FillSecret;
using orv::trace::FillSweep;
using orv::trace::SecretClass;
using orv::trace::TraceMark;

enum Stream : uint32_t { kShortKey, kLongKey, kIv, kData, kFamilyKey };

std::vector<int> Counts(const char* text) {
  std::vector<int> counts;
  std::stringstream list(text);
  std::string item;
  while (std::getline(list, item, ',')) counts.push_back(std::atoi(item.c_str()));
  return counts;
}

std::string Secret(size_t bytes, SecretClass secretClass, uint32_t stream) {
  std::string text(bytes, '\0');
  FillSecret(reinterpret_cast<uint8_t*>(text.data()), bytes, secretClass, stream);
  return text;
}

orv::standin::RoutineAddress Routine(const PluginHost& host, const std::string& declaration) {
  const orv::standin::ClassDefinition& definition = host.rawDefinition();
  for (int32_t i = 0; i < definition.methodCount; ++i) {
    if (definition.methods[i].declaration == declaration) return definition.methods[i].routine;
  }
  std::fprintf(stderr, "the class has no method %s\n", declaration.c_str());
  std::exit(1);
}

// Tells the tracer that the next call enters `routine`; it plants its
// breakpoint there and resumes.
void Mark(orv::standin::RoutineAddress routine, const std::string& label) {
  const TraceMark mark{reinterpret_cast<uintptr_t>(routine),
                       reinterpret_cast<uintptr_t>(label.c_str())};
  __asm__ __volatile__("int3" : : "a"(&mark) : "memory");
}

const char kConstruct3[] = "Serpent(key as String,keyType as Integer,mode as Integer)";
const char kConstruct4[] = "Serpent(key as String,keyType as Integer,mode as Integer,iv as String)";

bool RunBlocks(PluginHost& host, HostObject& object, SecretClass secretClass, int32_t mode,
               bool encrypt, int blocks) {
  const std::string key = Secret(32, secretClass, kLongKey);
  const std::string iv = Secret(16, secretClass, kIv);
  if (mode == kModeCbc) {
    object.construct(key, kKeyTypeBoth, mode, iv);
  } else {
    object.construct(key, kKeyTypeBoth, mode);
  }
  OwnedString input = host.makeString(16 * blocks);
  FillSecret(reinterpret_cast<uint8_t*>(input.writableBytes()), 16 * static_cast<size_t>(blocks),
             secretClass, kData);
  const std::string label = std::string(mode == kModeCbc ? "CBC " : "ECB ") +
                            (encrypt ? "Encrypt " : "Decrypt ") + std::to_string(blocks) +
                            (blocks == 1 ? " block" : " blocks");
  Mark(Routine(host,
               encrypt ? "Encrypt(data as String) as String" : "Decrypt(data as String) as String"),
       label);
  OwnedString output = encrypt ? object.encrypt(input) : object.decrypt(input);
  if (output.isNil() || output.bytes().size() != 16 * static_cast<size_t>(blocks)) {
    std::fprintf(stderr, "%s: no whole result\n", label.c_str());
    return false;
  }
  return true;
}

// Key lengths of every family the key text and schedule treat apart (one
// byte, odd and even short ones, a whole word and one more, 24, 31, 32,
// longer than 32, which is cut), each key type among them, and no key type.
struct KeyFamily {
  size_t bytes;
  int32_t keyType;
};
constexpr KeyFamily kKeyFamilies[] = {{1, 0},  {5, 1},  {15, 2}, {16, 0}, {17, 1},
                                      {24, 2}, {31, 0}, {32, 1}, {40, 2}, {16, -1}};

void RunConstructors(PluginHost& host, HostObject& object, SecretClass secretClass) {
  const std::string shortKey = Secret(16, secretClass, kShortKey);
  const std::string longKey = Secret(32, secretClass, kLongKey);
  const std::string iv = Secret(16, secretClass, kIv);
  Mark(Routine(host, kConstruct3), "Serpent(16-byte key, 2, ECB)");
  object.construct(shortKey, kKeyTypeBoth, kModeEcb);
  Mark(Routine(host, kConstruct4), "Serpent(32-byte key, 2, CBC, iv)");
  object.construct(longKey, kKeyTypeBoth, kModeCbc, iv);
  uint32_t stream = kFamilyKey;
  for (const KeyFamily& family : kKeyFamilies) {
    const std::string key = Secret(family.bytes, secretClass, stream++);
    Mark(Routine(host, kConstruct3), "Serpent(" + std::to_string(family.bytes) + "-byte key, " +
                                         std::to_string(family.keyType) + ", ECB)");
    object.construct(key, family.keyType, kModeEcb);
  }
  for (int call = 0; call < orv::trace::SweepCalls(32); ++call) {
    std::string key(32, '\0');
    FillSweep(reinterpret_cast<uint8_t*>(key.data()), key.size(), call, secretClass);
    Mark(Routine(host, kConstruct3),
         "Serpent(32-byte key, 0, ECB), byte sweep " + std::to_string(call));
    object.construct(key, 0, kModeEcb);
  }
}

// Pieces that leave bytes held, complete a block from them, and leave some
// for the Finish methods, which return them (and keep them: one object per
// mode).
bool RunStreaming(PluginHost& host, SecretClass secretClass) {
  const std::string key = Secret(32, secretClass, kLongKey);
  const std::string iv = Secret(16, secretClass, kIv);
  bool ok = true;
  for (int32_t mode : {kModeEcb, kModeCbc}) {
    HostObject object = host.newObject();
    object.construct(key, kKeyTypeBoth, mode, iv);
    const std::string name = mode == kModeCbc ? "CBC " : "ECB ";
    uint32_t stream = kData;
    for (bool encrypt : {true, false}) {
      const char* method =
          encrypt ? "Encrypt(data as String) as String" : "Decrypt(data as String) as String";
      for (size_t piece : {5, 16 + 23, 9}) {
        OwnedString input = host.makeString(piece);
        FillSecret(reinterpret_cast<uint8_t*>(input.writableBytes()), piece, secretClass, stream++);
        Mark(Routine(host, method), name + (encrypt ? "Encrypt " : "Decrypt ") +
                                        std::to_string(piece) + " bytes, streaming");
        const OwnedString output = encrypt ? object.encrypt(input) : object.decrypt(input);
        (void)output;
      }
      Mark(Routine(host, encrypt ? "FinishEncrypt() as String" : "FinishDecrypt() as String"),
           name + (encrypt ? "FinishEncrypt" : "FinishDecrypt"));
      const std::optional<std::string> rest =
          encrypt ? object.finishEncrypt() : object.finishDecrypt();
      // 5 + 39 + 9 bytes leave 5 held.
      if (!rest || rest->size() != 5) {
        std::fprintf(stderr, "%s: Finish returned no 5 held bytes\n", name.c_str());
        ok = false;
      }
    }
    object.destroy();
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const bool constructors = argc == 4 && std::string(argv[2]) == "constructors";
  const bool blocks = argc == 6 && std::string(argv[2]) == "blocks";
  const bool streaming = argc == 4 && std::string(argv[2]) == "streaming";
  if (!constructors && !blocks && !streaming) {
    std::fprintf(stderr,
                 "usage: %s <plug-in> constructors <class>\n"
                 "       %s <plug-in> blocks <block counts> <CBC encryption counts> <class>\n"
                 "       %s <plug-in> streaming <class>\n",
                 argv[0], argv[0], argv[0]);
    return 2;
  }
  const SecretClass secretClass = orv::trace::ParseSecretClass(argv[argc - 1]);
  orv::standin::LoadResult loaded = orv::standin::LoadPlugin(argv[1]);
  if (!loaded.host) {
    std::fprintf(stderr, "%s\n", loaded.error.c_str());
    return 1;
  }
  PluginHost& host = *loaded.host;
  bool ok = true;
  {
    HostObject object = host.newObject();
    if (constructors) RunConstructors(host, object, secretClass);
    if (streaming) ok = RunStreaming(host, secretClass);
    for (int32_t mode : {kModeEcb, kModeCbc}) {
      for (bool encrypt : {true, false}) {
        if (!blocks) break;
        const bool serial = mode == kModeCbc && encrypt;
        for (int count : Counts(serial ? argv[4] : argv[3])) {
          ok = RunBlocks(host, object, secretClass, mode, encrypt, count) && ok;
        }
      }
    }
    object.destroy();
  }
  if (host.anyMisuse()) {
    std::fprintf(stderr, "the host saw misuse: %s\n", host.misuse().front().c_str());
    ok = false;
  }
  return ok ? 0 : 1;
}
