// Drives a Serpent object of the loaded plug-in with a sequence of calls and
// checks every result against the stream model, and every produced string
// against a second object that undoes it.
#ifndef ORV_TESTS_SOUNDNESS_MODEL_CHECK_H
#define ORV_TESTS_SOUNDNESS_MODEL_CHECK_H

#include <string>
#include <vector>

#include "standin_host/standin_host.h"
#include "tests/soundness/stream_model.h"

namespace orv::soundness {

// One call on the object, exactly as given (the host's refusal aside).
Text Perform(standin::HostObject& object, const Call& call);

// Runs `calls` on a new object of `host`. The second object, the mirror, is
// constructed alike with the directions swapped, so that it decrypts what
// the first encrypts and encrypts what it decrypts, from the same register.
// Returns the first disagreement, empty when there is none.
std::string CheckAgainstModel(standin::PluginHost& host, const std::vector<Call>& calls);

// Empty when every string the host made was released exactly once and the
// host noticed no misuse; call with no object or string alive.
std::string CheckStringAccounting(const standin::PluginHost& host);

}  // namespace orv::soundness

#endif  // ORV_TESTS_SOUNDNESS_MODEL_CHECK_H
