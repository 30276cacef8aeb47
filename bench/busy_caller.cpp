/*
 * Opens a session on one host object with one input string, then counts the calls made through it,
 * whoever makes them, so that one counter decides when the host's records are swept.
 */
#include "bench/busy_caller.h"

namespace orv::bench {
namespace {

// Small enough to keep the host's bookkeeping cheap, large enough that the
// sweep itself is lost in the noise even for one-block calls.
constexpr uint32_t kCallsBetweenSweeps = 512;

void NoteCall(BusyCaller& session) {
  // The count goes up before the test, so the 512th call since the last sweep runs the next one
  // and the counter returns to 0.
  if (++session.callsSinceDiscard >= kCallsBetweenSweeps) ForgetReleasedStrings(session);
}

}  // namespace

BusyCaller OpenBusyCaller(standin::PluginHost& host, bool encrypt, int32_t mode,
                          std::string_view key, std::string_view iv, std::string_view input) {
  BusyCaller session{&host, host.newObject(), host.makeString(input), encrypt, 0};
  if (mode == kModeCbc) {
    session.object.construct(key, kKeyTypeBoth, mode, iv);
  } else {
    session.object.construct(key, kKeyTypeBoth, mode);
  }
  return session;
}

bool RunPluginCall(BusyCaller& session) {
  standin::OwnedString result = session.encrypt ? session.object.encrypt(session.input)
                                                : session.object.decrypt(session.input);
  // Read before the reset, which gives the string up; NoteCall comes last so a sweep can already
  // cover this result.
  const bool answered = !result.isNil();
  result.reset();
  NoteCall(session);
  return answered;
}

void ReconstructEcb(BusyCaller& session, std::string_view key, int32_t keyType) {
  session.object.construct(key, keyType, kModeEcb);
  NoteCall(session);
}

void NoteHostStringCall(BusyCaller& session) { NoteCall(session); }

void ForgetReleasedStrings(BusyCaller& session) {
  session.host->discardDeadStrings();
  session.callsSinceDiscard = 0;
}

}  // namespace orv::bench
