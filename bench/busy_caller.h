// Encrypt or Decrypt through a loaded plug-in the way a busy caller would:
// the input is a host string made once, each call makes and drops a result
// string. Needs only the standard library and the stand-in host, so the
// Windows throughput tool can use it as well.
#ifndef ORV_BENCH_BUSY_CALLER_H
#define ORV_BENCH_BUSY_CALLER_H

#include <cstdint>
#include <string_view>

#include "standin_host/serpent_class.h"
#include "standin_host/standin_host.h"

namespace orv::bench {

using standin::kKeyTypeBoth;
using standin::kModeCbc;
using standin::kModeEcb;

struct BusyCaller {
  standin::PluginHost* host;
  standin::HostObject object;
  standin::OwnedString input;
  bool encrypt;
  uint32_t callsSinceDiscard;
};

// A Serpent object built with Serpent(key, 2, mode, iv) (ECB: no IV).
BusyCaller OpenBusyCaller(standin::PluginHost& host, bool encrypt, int32_t mode,
                          std::string_view key, std::string_view iv, std::string_view input);

// One call; false when the plug-in answered nil.
bool RunPluginCall(BusyCaller& session);

// Runs the constructor Serpent(key, keyType, ECB) again on the session's
// object.
void ReconstructEcb(BusyCaller& session, std::string_view key, int32_t keyType);

// Counts a call that made and dropped a host string itself, so that long
// loops sweep the host's records of released strings as RunPluginCall does.
void NoteHostStringCall(BusyCaller& session);

// The host keeps a record of every released string to catch double
// releases; a long loop must let it forget them now and then.
void ForgetReleasedStrings(BusyCaller& session);

}  // namespace orv::bench

#endif  // ORV_BENCH_BUSY_CALLER_H
