// The whole plug-in under the constant-time check: OrvSerpent_ct (the
// plug-in's sources over the cipher with its CtPublic hooks active) loaded
// by the stand-in host and driven through both constructors, both modes,
// Encrypt and Decrypt with partial blocks, and both Finish methods. Every
// secret is marked undefined where the host holds it: key, IV, plaintext and
// ciphertext in the host strings before each call, and after each
// constructor the object's keys, key text, carries and register. Only what
// the host receives becomes public, and only once it is received.
//
// With --canary a field that is public by design (the held-back count) is
// marked secret on purpose; memcheck must then report the branch and the
// address the streaming code computes from it, which shows that marks made
// on the host side reach and are checked inside the plug-in.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "object/serpent_data.h"
#include "standin_host/serpent_class.h"
#include "standin_host/standin_host.h"
#include "tests/ct/memcheck_check.h"
#include "tests/ct/secret.h"

namespace orv::ct {
namespace {

using standin::HostObject;
using standin::kModeCbc;
using standin::kModeEcb;
using standin::OwnedString;
using standin::PluginHost;

std::string Bytes(size_t count, unsigned first) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(first + 29 * i);
  return bytes;
}

std::string SecretCopy(const std::string& bytes) {
  std::string copy = bytes;
  Secret(copy.data(), copy.size());
  return copy;
}

// Everything in the instance data is secret except what describes its shape:
// flags, counts, mode, key lengths and directions, and the IV text's address.
void MarkObjectSecrets(HostObject& object) {
  auto* data = reinterpret_cast<SerpentData*>(object.instanceData());
  HostString* const ivText = data->ivText;
  Secret(data, sizeof *data);
  auto expose = [](const auto& field) { Public(&field, sizeof field); };
  expose(data->cipher.mode);
  expose(data->cipher.blockSize);
  for (const KeyInstance* key : {&data->encryptKey, &data->decryptKey}) {
    expose(key->direction);
    expose(key->keyLength);
  }
  expose(data->encryptCount);
  expose(data->decryptCount);
  expose(data->ivText);
  expose(data->mode);
  expose(data->encryptKeyReady);
  expose(data->decryptKeyReady);
  expose(data->constructed);
  if (ivText != nullptr) {
    const standin::HostString* text = reinterpret_cast<const standin::HostString*>(ivText);
    Secret(text->storage + 1, 32);  // the digits; the length byte and terminator stay as they are
  }
}

struct Keying {
  size_t keyBytes;
  int32_t mode;
  bool withIv;
};

void Construct(HostObject& object, const Keying& keying, int32_t keyType) {
  const std::string key = SecretCopy(Bytes(keying.keyBytes, 0x41));
  if (keying.withIv) {
    object.construct(key, keyType, keying.mode, SecretCopy(Bytes(16, 0x93)));
  } else {
    object.construct(key, keyType, keying.mode);
  }
  MarkObjectSecrets(object);
}

// A host string holding secret bytes, made before the call.
OwnedString SecretString(PluginHost& host, const std::string& bytes) {
  OwnedString string = host.makeString(bytes);
  Secret(string.writableBytes(), bytes.size());
  return string;
}

std::string Received(const OwnedString& result) {
  if (result.isNil()) return "<nil>";
  const std::string_view bytes = result.bytes();
  Public(bytes.data(), bytes.size());
  return std::string(bytes);
}

std::string Received(const std::optional<std::string>& result) {
  if (!result) return "<nil>";
  Public(result->data(), result->size());
  return *result;
}

// Pieces that leave bytes held, complete a block from held bytes, and run
// enough whole blocks at once for every kernel width of the chosen path.
const std::vector<size_t> kPieces = {5, 40, 16 * 37 + 3, 0, 11, 16 * 9};

void RunSession(PluginHost& host, const Keying& keying) {
  const std::string label = std::to_string(keying.keyBytes) + "-byte key, mode " +
                            std::to_string(keying.mode) + (keying.withIv ? ", own IV" : "");
  std::string plain;
  for (size_t piece : kPieces) plain += Bytes(piece, static_cast<unsigned>(plain.size()));

  HostObject sender = host.newObject();
  Construct(sender, keying, 0);
  std::string cipherText;
  size_t at = 0;
  for (size_t piece : kPieces) {
    const std::string out = Received(sender.encrypt(SecretString(host, plain.substr(at, piece))));
    if (out != "<nil>") cipherText += out;
    at += piece;
  }
  Expect(Received(sender.encrypt(OwnedString())) == "<nil>", label + ": nil input with bytes held");
  const size_t whole = plain.size() / 16 * 16;
  Expect(Received(sender.finishEncrypt()) == plain.substr(whole), label + ": FinishEncrypt");
  Expect(cipherText.size() == whole, label + ": ciphertext length");

  HostObject receiver = host.newObject();
  Construct(receiver, keying, 1);
  std::string back;
  const std::string cutCipher = cipherText + Bytes(9, 0x77);
  for (size_t from = 0; from < cutCipher.size(); from += 200) {
    const std::string out =
        Received(receiver.decrypt(SecretString(host, cutCipher.substr(from, 200))));
    if (out != "<nil>") back += out;
  }
  Expect(back == plain.substr(0, whole), label + ": decrypted on a second object");
  Expect(Received(receiver.finishDecrypt()) == cutCipher.substr(cutCipher.size() / 16 * 16),
         label + ": FinishDecrypt");
  sender.destroy();
  receiver.destroy();
}

// A second constructor on a live object: new keys and IV over old secrets,
// with held bytes kept across it.
void RunReconstruction(PluginHost& host) {
  HostObject object = host.newObject();
  Construct(object, {32, kModeCbc, true}, 2);
  Received(object.encrypt(SecretString(host, Bytes(21, 3))));
  Received(object.decrypt(SecretString(host, Bytes(7, 4))));
  Construct(object, {17, kModeEcb, false}, 2);
  Construct(object, {24, kModeCbc, true}, 1);
  Expect(Received(object.finishEncrypt()) == Bytes(21, 3).substr(16),
         "carry kept across constructors");
  Received(object.decrypt(SecretString(host, Bytes(16 * 20, 5))));
  Received(object.encrypt(SecretString(host, Bytes(16 * 20, 6))));
}

volatile int sink;

void Canary(PluginHost& host) {
  HostObject object = host.newObject();
  Construct(object, {16, kModeCbc, true}, 2);
  Received(object.encrypt(SecretString(host, Bytes(5, 1))));
  auto* data = reinterpret_cast<SerpentData*>(object.instanceData());
  Secret(&data->encryptCount, sizeof data->encryptCount);
  sink = Received(object.encrypt(SecretString(host, Bytes(3, 2)))).size() > 0;
}

}  // namespace
}  // namespace orv::ct

int main(int argc, char** argv) {
  using namespace orv::ct;
  return RunMemcheckCheck("object ct check", argc, argv, [](bool canary) {
    orv::standin::LoadResult loaded = orv::standin::LoadPlugin(ORV_CT_PLUGIN_PATH);
    if (!loaded.host) return Expect(false, "plug-in loaded: " + loaded.error);
    if (canary) return Canary(*loaded.host);
    for (size_t keyBytes : {1u, 16u, 17u, 32u, 40u}) {
      for (int32_t mode : {kModeEcb, kModeCbc}) {
        for (bool withIv : {false, true}) RunSession(*loaded.host, {keyBytes, mode, withIv});
      }
    }
    RunReconstruction(*loaded.host);
    const orv::standin::StringCounts& counts = loaded.host->stringCounts();
    Expect(counts.live == 0 && !loaded.host->anyMisuse(), "host strings balanced, no misuse");
  });
}
