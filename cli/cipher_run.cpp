#include "cli/cipher_run.h"

#include <string>
#include <vector>

#include "cli/byte_count.h"
#include "cli/failure.h"
#include "cli/pkcs7.h"
#include "cli/progress.h"
#include "standin_host/serpent_class.h"

namespace orv::cli {

namespace {

using standin::HostObject;
using standin::kKeyTypeBoth;
using standin::kKeyTypeDecrypt;
using standin::kKeyTypeEncrypt;
using standin::kModeCbc;
using standin::kModeEcb;
using standin::OwnedString;
using standin::PluginHost;

bool PreparesEncryptionKey(int32_t keyType) {
  return keyType == kKeyTypeEncrypt || keyType >= kKeyTypeBoth;
}
bool PreparesDecryptionKey(int32_t keyType) { return keyType >= kKeyTypeDecrypt; }

// The CBC constructor without an IV argument is the one that takes the
// built-in IV, as in a host program that passes none.
HostObject NewSerpent(PluginHost& host, const CipherJob& job) {
  HostObject serpent = host.newObject();
  const std::string_view key = job.material->key.view();
  if (job.mode == Mode::Cbc && job.material->iv) {
    serpent.construct(key, job.keyType, kModeCbc, job.material->iv->view());
  } else {
    serpent.construct(key, job.keyType, job.mode == Mode::Cbc ? kModeCbc : kModeEcb);
  }
  return serpent;
}

// Plaintext passes through host strings too; the tool wipes the ones it holds.
void WipeHostString(OwnedString& string) {
  if (string.isNil()) return;
  WipeBytes(string.writableBytes(), string.bytes().size());
  string.reset();
}

[[noreturn]] void RefuseLength(const CipherJob& job, uint64_t length) {
  const std::string size = ByteCount(length);
  if (job.direction == Direction::Encrypt) {
    throw Failure(kExitBadData, "the input is " + size +
                                    ", not a whole number of 16-byte blocks: with "
                                    "--padding none the class would leave the last " +
                                    ByteCount(length % kBlockBytes) +
                                    " unencrypted (use --padding pkcs7)");
  }
  throw Failure(kExitBadData, "the input is " + size +
                                  ", not a whole number of 16-byte blocks: not ciphertext "
                                  "of the class, or cut short");
}

// Refuses before any output is made when the size alone decides.
void CheckKnownSize(const CipherJob& job, std::optional<uint64_t> size) {
  if (!size) return;
  const bool wholeBlocks = *size % kBlockBytes == 0;
  if (job.direction == Direction::Encrypt) {
    if (job.padding == Padding::None && !wholeBlocks) RefuseLength(job, *size);
    return;
  }
  if (!wholeBlocks) RefuseLength(job, *size);
  if (job.padding == Padding::Pkcs7 && *size == 0) {
    throw Failure(kExitBadData, "the input is empty: padded ciphertext has at least one block");
  }
}

// Decrypted output, less its last block until the end: with padding, that
// block is only known to be the last once the input has ended.
class PlaintextWriter {
 public:
  PlaintextWriter(OutputSink& sink, Padding padding) : sink_(sink), padding_(padding) {}
  ~PlaintextWriter() { WipeString(last_); }

  void write(std::string_view bytes) {
    if (padding_ == Padding::None || bytes.empty()) {
      sink_.write(bytes);
      return;
    }
    sink_.write(last_);
    sink_.write(bytes.substr(0, bytes.size() - kBlockBytes));
    WipeString(last_);
    last_.assign(bytes.substr(bytes.size() - kBlockBytes));
  }

  void finish() {
    if (padding_ == Padding::None) return;
    const std::optional<std::size_t> padding = Pkcs7PaddingLength(last_);
    if (!padding) {
      throw Failure(kExitBadData,
                    "bad padding: wrong key, IV or mode, or data not padded with PKCS#7 "
                    "(for unpadded data use --padding none)");
    }
    sink_.write(std::string_view(last_).substr(0, kBlockBytes - *padding));
  }

 private:
  OutputSink& sink_;
  Padding padding_;
  std::string last_;
};

OwnedString Process(HostObject& serpent, const CipherJob& job, const OwnedString& input) {
  return job.direction == Direction::Encrypt ? serpent.encrypt(input) : serpent.decrypt(input);
}

// The object goes, however the run ends, and the copy of its instance data
// that the host hands back (keys included) is wiped.
class ObjectDisposal {
 public:
  explicit ObjectDisposal(HostObject& serpent) : serpent_(serpent) {}
  ~ObjectDisposal() {
    std::vector<unsigned char> left = serpent_.destroy();
    WipeBytes(left.data(), left.size());
  }
  ObjectDisposal(const ObjectDisposal&) = delete;
  ObjectDisposal& operator=(const ObjectDisposal&) = delete;

 private:
  HostObject& serpent_;
};

// Encrypt and Decrypt return nil, rightly, only when bytes were held and the
// new ones still do not complete a block: they join the held ones. Any other
// nil means the host could not make the result string, and the class then
// took nothing in: those bytes would be missing from the output (in CBC the
// register did not move either, so the rest would even decrypt cleanly).
void CheckResult(const CipherJob& job, bool nil, uint64_t heldBefore, std::size_t count) {
  if (!nil || (heldBefore > 0 && heldBefore + count < kBlockBytes)) return;
  throw Failure(kExitNoResult,
                "the host could not make the string for a result of " +
                    ByteCount((heldBefore + count) / kBlockBytes * kBlockBytes) +
                    " (out of memory?): the output would lack " + ByteCount(count) +
                    " of input; the run stops" +
                    (job.outputIsFile ? " and an output file is not made or changed"
                                      : ", and what was already written to the output stays "
                                        "there, incomplete"));
}

// Feeds the class chunk by chunk; returns the number of input bytes.
uint64_t StreamChunks(PluginHost& host, HostObject& serpent, const CipherJob& job,
                      InputSource& input, PlaintextWriter& writer, OutputSink& sink) {
  Progress progress(input.size(), job.quiet);
  std::string buffer(kChunkBytes, '\0');
  uint64_t total = 0;
  while (const std::size_t count = input.read(buffer.data(), buffer.size())) {
    OwnedString in = host.makeString(std::string_view(buffer.data(), count));
    OwnedString out = Process(serpent, job, in);
    CheckResult(job, out.isNil(), total % kBlockBytes, count);
    total += count;
    if (job.direction == Direction::Decrypt) {
      writer.write(out.bytes());
    } else {
      sink.write(out.bytes());
    }
    WipeHostString(in);
    WipeHostString(out);
    // Released strings are kept to catch a double release; a long run must
    // not pile them up.
    host.discardDeadStrings();
    progress.update(total);
    if (count < buffer.size()) break;
  }
  progress.finish(total);
  WipeString(buffer);
  return total;
}

void FinishEncryption(HostObject& serpent, const CipherJob& job, uint64_t total, OutputSink& sink) {
  if (job.padding == Padding::Pkcs7) {
    const std::string padding = Pkcs7Padding(total);
    std::optional<std::string> last = serpent.encrypt(padding);
    CheckResult(job, !last, total % kBlockBytes, padding.size());
    sink.write(*last);
  }
  std::optional<std::string> held = serpent.finishEncrypt();
  if (held) {
    WipeString(*held);
    RefuseLength(job, total);
  }
}

void FinishDecryption(HostObject& serpent, const CipherJob& job, uint64_t total,
                      PlaintextWriter& writer) {
  std::optional<std::string> held = serpent.finishDecrypt();
  if (held) {
    WipeString(*held);
    RefuseLength(job, total);
  }
  CheckKnownSize(job, total);  // standard input: its size is known only now
  writer.finish();
}

}  // namespace

int32_t DefaultKeyType(Direction direction) {
  return direction == Direction::Encrypt ? kKeyTypeEncrypt : kKeyTypeDecrypt;
}

void CheckKeyType(Direction direction, int32_t keyType) {
  const bool prepared = direction == Direction::Encrypt ? PreparesEncryptionKey(keyType)
                                                        : PreparesDecryptionKey(keyType);
  if (!prepared) {
    throw Failure(kExitUsage, std::string("--key-type ") + std::to_string(keyType) +
                                  " prepares no " +
                                  (direction == Direction::Encrypt ? "encryption" : "decryption") +
                                  " key: the class would run on an unprepared key (use " +
                                  (direction == Direction::Encrypt ? "0 or 2" : "1 or 2") + ")");
  }
}

void RunCipher(PluginHost& host, const CipherJob& job, InputSource& input, OutputSink& sink) {
  CheckKnownSize(job, input.size());
  {
    HostObject serpent = NewSerpent(host, job);
    ObjectDisposal disposal(serpent);
    PlaintextWriter writer(sink, job.padding);
    const uint64_t total = StreamChunks(host, serpent, job, input, writer, sink);
    if (job.direction == Direction::Encrypt) {
      FinishEncryption(serpent, job, total, sink);
    } else {
      FinishDecryption(serpent, job, total, writer);
    }
  }
  if (host.anyMisuse()) {
    throw Failure(kExitPlugin,
                  "the host caught the plug-in misusing its strings: " + host.misuse().front());
  }
}

}  // namespace orv::cli
