/*
 * Computes what each call on a streaming Serpent object should return, from the state such an
 * object keeps: a key and held bytes for each direction, and one chaining register shared by both.
 * Apply routes a call to its handler, which fills in the outcome. Encrypt, Decrypt and Finish
 * settle the string request before any block work, so a refused one leaves the state as it was and
 * can be repeated. A refused constructor leaves the object unusable until another one succeeds.
 */
#include "tests/soundness/stream_model.h"

#include <cstring>

namespace orv::soundness {
namespace {

constexpr size_t kMaxKeyBytes = 32;

const std::string& DefaultKey() {
  static const std::string key = test::TextFromHex(ORV_DEFAULT_KEY_HEX);
  return key;
}

// Must hold at least kBlock bytes, since Construct reads that many without checking.
const std::string& DefaultIv() {
  static const std::string iv = test::TextFromHex(ORV_DEFAULT_IV_HEX);
  return iv;
}

// Belongs exactly where the object would request its string: the request is recorded even when
// refused, and CheckAgainstModel compares it with the host's count.
bool Refuses(const Call& call, Outcome& outcome) {
  outcome.askedForString = true;
  return call.stringRefused;
}

void Prepare(ModelDirection& direction, uint8_t dir, const std::string& key) {
  // Two hex digits a byte and a terminator, 65 characters for the longest key; Construct has
  // already cut longer ones.
  char text[2 * kMaxKeyBytes + 1];
  BytesToHex(reinterpret_cast<const uint8_t*>(key.data()), text, static_cast<int32_t>(key.size()));
  text[2 * key.size()] = '\0';
  direction.ready =
      PrepareKey(&direction.key, dir, static_cast<int32_t>(8 * key.size()), text) == 1;
}

void Construct(StreamModel& model, const Call& call, Outcome& outcome) {
  model.constructed = false;
  // Compared at full width before narrowing, so mode 258 settles as ECB instead of being cut to 2.
  const uint8_t settled = call.mode == kModeCbc ? kModeCbc : kModeEcb;
  if (settled == kModeCbc && Refuses(call, outcome)) return;  // the IV text
  std::string key = call.key.value_or("");
  if (key.empty()) key = DefaultKey();
  key.resize(std::min(key.size(), kMaxKeyBytes));
  // A direction not selected keeps its earlier key, and both keep their held bytes. A negative
  // keyType prepares neither, yet construction succeeds.
  if (call.keyType == 0 || call.keyType > 1) Prepare(model.encrypt, DirEncrypt, key);
  if (call.keyType >= 1) Prepare(model.decrypt, DirDecrypt, key);
  model.mode = settled;
  if (settled == kModeCbc) {
    const bool ownIv =
        call.kind == CallKind::ConstructWithIv && call.iv && call.iv->size() >= kBlock;
    const std::string& iv = ownIv ? *call.iv : DefaultIv();
    // The register stores the IV back to front: chain[0] takes byte 15. Bytes past the first 16
    // are ignored.
    for (size_t i = 0; i < kBlock; ++i) model.chain[i] = static_cast<uint8_t>(iv[kBlock - 1 - i]);
  }
  model.constructed = true;
}

// Whole blocks, in the object's mode, moving the shared register in CBC.
std::string RunBlocks(StreamModel& model, bool encrypt, const std::string& input) {
  const uint32_t* roundKeys = encrypt ? model.encrypt.key.roundKeys : model.decrypt.key.roundKeys;
  std::string output(input.size(), '\0');
  for (size_t at = 0; at < input.size(); at += kBlock) {
    uint8_t block[kBlock];
    std::memcpy(block, input.data() + at, kBlock);
    if (model.mode == kModeCbc && encrypt) {
      for (size_t i = 0; i < kBlock; ++i) block[i] ^= model.chain[i];
      SerpentEncrypt(block, block, roundKeys);
      std::memcpy(model.chain, block, kBlock);
    } else if (model.mode == kModeCbc) {
      SerpentDecrypt(block, block, roundKeys);
      for (size_t i = 0; i < kBlock; ++i) block[i] ^= model.chain[i];
      // The register needs the ciphertext, which block lost when it was decrypted in place, so it
      // comes from the input.
      std::memcpy(model.chain, input.data() + at, kBlock);
    } else if (encrypt) {
      SerpentEncrypt(block, block, roundKeys);
    } else {
      SerpentDecrypt(block, block, roundKeys);
    }
    std::memcpy(&output[at], block, kBlock);
  }
  return output;
}

void Stream(StreamModel& model, bool encrypt, const Call& call, Outcome& outcome) {
  ModelDirection& direction = encrypt ? model.encrypt : model.decrypt;
  if (!model.constructed || !direction.ready) return;
  const std::string data = call.data.value_or("");
  const std::string stream = direction.held + data;
  // With nothing held, 5 bytes give an empty string; 3 more give nil without a string request and
  // leave 8 held; 40 more make 48, so three blocks come out.
  if (!direction.held.empty() && stream.size() < kBlock) {
    direction.held = stream;
    return;
  }
  if (Refuses(call, outcome)) return;
  const size_t produced = stream.size() / kBlock * kBlock;
  outcome.consumed = stream.substr(0, produced);
  outcome.result = RunBlocks(model, encrypt, outcome.consumed);
  direction.held = stream.substr(produced);
}

void Finish(const StreamModel& model, const ModelDirection& direction, const Call& call,
            Outcome& outcome) {
  // Held bytes stay in place, so a second Finish returns them again and a later Encrypt or Decrypt
  // continues from them.
  if (!model.constructed || direction.held.empty()) return;
  if (Refuses(call, outcome)) return;
  outcome.result = direction.held;
}

const char* KindName(CallKind kind) {
  switch (kind) {
    case CallKind::Construct:
      return "Serpent(key,keyType,mode)";
    case CallKind::ConstructWithIv:
      return "Serpent(key,keyType,mode,iv)";
    case CallKind::Encrypt:
      return "Encrypt";
    case CallKind::Decrypt:
      return "Decrypt";
    case CallKind::FinishEncrypt:
      return "FinishEncrypt";
    case CallKind::FinishDecrypt:
      return "FinishDecrypt";
  }
  return "?";
}

std::string LengthOf(const Text& text) { return text ? std::to_string(text->size()) : "nil"; }

}  // namespace

Outcome Apply(StreamModel& model, const Call& call) {
  Outcome outcome;
  switch (call.kind) {
    case CallKind::Construct:
    case CallKind::ConstructWithIv:
      Construct(model, call, outcome);
      break;
    case CallKind::Encrypt:
      Stream(model, true, call, outcome);
      break;
    case CallKind::Decrypt:
      Stream(model, false, call, outcome);
      break;
    case CallKind::FinishEncrypt:
      Finish(model, model.encrypt, call, outcome);
      break;
    case CallKind::FinishDecrypt:
      Finish(model, model.decrypt, call, outcome);
      break;
  }
  return outcome;
}

// Finish calls show no length, since any data they carry is ignored.
std::string Describe(const Call& call) {
  std::string text = KindName(call.kind);
  if (call.kind == CallKind::Construct || call.kind == CallKind::ConstructWithIv) {
    text += " key " + LengthOf(call.key) + " bytes, keyType " + std::to_string(call.keyType) +
            ", mode " + std::to_string(call.mode);
    if (call.kind == CallKind::ConstructWithIv) text += ", iv " + LengthOf(call.iv) + " bytes";
  } else if (call.kind == CallKind::Encrypt || call.kind == CallKind::Decrypt) {
    text += " of " + LengthOf(call.data) + " bytes";
  }
  if (call.stringRefused) text += ", host refuses its string";
  return text;
}

}  // namespace orv::soundness
