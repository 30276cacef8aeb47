// One encrypt or decrypt run: the data streamed through one object of the
// plug-in's Serpent class, driven exactly as a host program drives it
// (constructor, Encrypt/Decrypt chunk by chunk, FinishEncrypt/FinishDecrypt),
// with the tool's padding on top.
#ifndef ORV_CLI_CIPHER_RUN_H
#define ORV_CLI_CIPHER_RUN_H

#include "cli/input_source.h"
#include "cli/key_material.h"
#include "cli/options.h"
#include "cli/output_sink.h"
#include "standin_host/standin_host.h"

namespace orv::cli {

enum class Direction { Encrypt, Decrypt };

// Bytes handed to the class per call; memory use stays at a few of these.
constexpr std::size_t kChunkBytes = 1 << 16;

struct CipherJob {
  Direction direction = Direction::Encrypt;
  Mode mode = Mode::Ecb;
  Padding padding = Padding::Pkcs7;
  int32_t keyType = 0;
  const KeyMaterial* material = nullptr;
  bool quiet = false;  // no progress bar
  // The output is a file put in place at the end, not a stream written as
  // the run goes: whether a failure leaves what was written.
  bool outputIsFile = true;
};

// The key type a command uses unless told otherwise, and the check that a
// given one prepares the key the direction needs.
int32_t DefaultKeyType(Direction direction);
void CheckKeyType(Direction direction, int32_t keyType);

// Throws Failure. Output is complete only once sink.commit() has run.
void RunCipher(standin::PluginHost& host, const CipherJob& job, InputSource& input,
               OutputSink& sink);

}  // namespace orv::cli

#endif  // ORV_CLI_CIPHER_RUN_H
