// What one Serpent object must do, call by call, as the host sees it: which
// calls give nil, what each returns, what stays held back, and the one CBC
// register both directions share. Blocks go through the cipher core's
// single-block routines, a path the object never takes for its runs, so the
// model also checks the multi-block paths under the object.
#ifndef ORV_TESTS_SOUNDNESS_STREAM_MODEL_H
#define ORV_TESTS_SOUNDNESS_STREAM_MODEL_H

#include <cstdint>
#include <optional>
#include <string>

#include "cipher/serpent.h"
#include "standin_host/serpent_class.h"
#include "tests/support/hex.h"

namespace orv::soundness {

using standin::kModeCbc;
using standin::kModeEcb;
using Text = std::optional<std::string>;  // a host string; nullopt is nil

constexpr size_t kBlock = 16;

enum class CallKind { Construct, ConstructWithIv, Encrypt, Decrypt, FinishEncrypt, FinishDecrypt };

// One call from the host. Constructors use key, keyType, mode (and iv with
// four arguments); Encrypt and Decrypt use data.
struct Call {
  CallKind kind = CallKind::Encrypt;
  Text key;
  int32_t keyType = 0;
  int32_t mode = 0;
  Text iv;
  Text data;
  bool stringRefused = false;  // the host refuses the first string this call asks for
};

struct Outcome {
  Text result;                  // always nil for constructors
  bool askedForString = false;  // the call asks the host for a string
  std::string consumed;         // Encrypt/Decrypt: the input bytes behind the result
};

struct ModelDirection {
  bool ready = false;
  KeyInstance key{};
  std::string held;
};

struct StreamModel {
  bool constructed = false;
  uint8_t mode = 0;            // as the methods see it; 0 before any constructor
  uint8_t chain[kBlock] = {};  // the register, in block layout
  ModelDirection encrypt;
  ModelDirection decrypt;
};

Outcome Apply(StreamModel& model, const Call& call);

std::string Describe(const Call& call);
using test::Hex;

}  // namespace orv::soundness

#endif  // ORV_TESTS_SOUNDNESS_STREAM_MODEL_H
