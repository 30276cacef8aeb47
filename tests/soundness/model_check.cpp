/*
 * Replays a list of calls on a live object and on the stream model side by side, stopping at the
 * first call where they differ. The model goes first, because its outcome tells whether a string
 * request was due and which bytes were consumed. Whatever an Encrypt or Decrypt returns is then
 * fed to a second object in the opposite direction, which keeps the registers of both objects in
 * step. Problems come back as text, and an empty string means agreement.
 */
#include "tests/soundness/model_check.h"

namespace orv::soundness {
namespace {

bool IsConstructor(CallKind kind) {
  return kind == CallKind::Construct || kind == CallKind::ConstructWithIv;
}

// The mirror's encryption key is the object's decryption key and the reverse.
int32_t MirroredKeyType(int32_t keyType) {
  // Negative types prepare no key on either object. Those above 1 prepare both and so stay
  // symmetric: 3 and 77 both become 2.
  if (keyType < 0) return -1;
  if (keyType == 0) return 1;
  if (keyType == 1) return 0;
  return 2;
}

std::string Mismatch(size_t index, const Call& call, const std::string& what, const Text& got,
                     const Text& expected) {
  return "call " + std::to_string(index + 1) + " (" + Describe(call) + "): " + what + " " +
         Hex(got) + ", expected " + Hex(expected);
}

// The mirror undoes what the object produced and must give back the bytes
// the object consumed for it.
std::string CheckOnMirror(standin::HostObject& mirror, size_t index, const Call& call,
                          const Outcome& outcome) {
  Call undo;
  undo.kind = call.kind == CallKind::Encrypt ? CallKind::Decrypt : CallKind::Encrypt;
  undo.data = outcome.result;
  const Text back = Perform(mirror, undo);
  // Wrapping in Text keeps nil apart from empty: if the object returned an empty string, the
  // mirror must return one too.
  if (back == Text{outcome.consumed}) return "";
  return Mismatch(index, call, "second object undid the result to", back, outcome.consumed);
}

}  // namespace

Text Perform(standin::HostObject& object, const Call& call) {
  switch (call.kind) {
    case CallKind::Construct:
      object.construct(call.key, call.keyType, call.mode);
      return std::nullopt;
    case CallKind::ConstructWithIv:
      object.construct(call.key, call.keyType, call.mode, call.iv);
      return std::nullopt;
    case CallKind::Encrypt:
      return object.encrypt(call.data);
    case CallKind::Decrypt:
      return object.decrypt(call.data);
    case CallKind::FinishEncrypt:
      return object.finishEncrypt();
    case CallKind::FinishDecrypt:
      return object.finishDecrypt();
  }
  return std::nullopt;
}

std::string CheckAgainstModel(standin::PluginHost& host, const std::vector<Call>& calls) {
  standin::HostObject object = host.newObject();
  standin::HostObject mirror = host.newObject();
  StreamModel model;
  for (size_t i = 0; i < calls.size(); ++i) {
    const Call& call = calls[i];
    const Outcome expected = Apply(model, call);
    const int64_t failuresBefore = host.stringCounts().buildStringFailures;
    if (call.stringRefused) host.failBuildStringCall(1);
    const Text result = Perform(object, call);
    // A call that asks for no string leaves the refusal armed, and it would then hit the mirror's
    // next request.
    host.stopFailingBuildString();

    const int64_t refused = host.stringCounts().buildStringFailures - failuresBefore;
    // With 5 bytes held, an Encrypt of 3 more asks for no string, so even a call marked refused
    // must show 0 refusals.
    if (refused != (call.stringRefused && expected.askedForString ? 1 : 0)) {
      return "call " + std::to_string(i + 1) + " (" + Describe(call) + "): the host refused " +
             std::to_string(refused) + " strings, the model expected otherwise";
    }
    if (result != expected.result) return Mismatch(i, call, "result", result, expected.result);

    // Finish calls need no mirror step: they return held bytes untransformed and leave the
    // register alone.
    if (IsConstructor(call.kind)) {
      if (!model.constructed) continue;  // refused: the object now refuses all work
      Call mirrored = call;
      mirrored.keyType = MirroredKeyType(call.keyType);
      mirrored.stringRefused = false;
      Perform(mirror, mirrored);
    } else if ((call.kind == CallKind::Encrypt || call.kind == CallKind::Decrypt) && result) {
      const std::string problem = CheckOnMirror(mirror, i, call, expected);
      if (!problem.empty()) return problem;
    }
  }
  return "";
}

std::string CheckStringAccounting(const standin::PluginHost& host) {
  const standin::StringCounts& counts = host.stringCounts();
  std::string problems;
  if (counts.live != 0) problems += std::to_string(counts.live) + " strings alive; ";
  const int64_t made = counts.madeByHost + counts.madeByBuildString;
  // 10 strings from the host and 5 built need 15 drops; fewer means a leak, more a double release.
  if (counts.referencesDropped != made) {
    problems += std::to_string(made) + " strings made but " +
                std::to_string(counts.referencesDropped) + " references dropped; ";
  }
  if (counts.lockCalls != 0) problems += "REALLockString called; ";
  if (counts.nilReleases != 0) problems += "nil released; ";
  for (const std::string& line : host.misuse()) problems += "misuse: " + line + "; ";
  return problems;
}

}  // namespace orv::soundness
