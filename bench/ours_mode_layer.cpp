/*
 * Makes jobs that drive the mode layer, which takes its key and IV as hex text. ModeLayerBlocks
 * prepares both up front and keeps them in one shared state for as long as the job lives, whereas
 * PrepareKeyAlone leaves the key preparation inside the job, as the work to be timed.
 */
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/ours.h"
#include "cipher/serpent.h"
#include "object/cipher_modes.h"

namespace orv::bench {
namespace {

std::string HexText(const Bytes& bytes) {
  std::string text(2 * bytes.size() + 1, '\0');
  BytesToHex(bytes.data(), text.data(), static_cast<int32_t>(bytes.size()));
  return text;
}

int32_t Bits(const Bytes& bytes) { return static_cast<int32_t>(8 * bytes.size()); }

struct ModeLayerState {
  KeyInstance key;
  CipherInstance cipher;
};

}  // namespace

Job ModeLayerBlocks(const JobParams& params) {
  auto st = std::make_shared<ModeLayerState>();
  const uint8_t direction = IsEncrypt(params.op) ? DirEncrypt : DirDecrypt;
  if (PrepareKey(&st->key, direction, Bits(params.key), HexText(params.key).c_str()) != 1) {
    throw std::runtime_error("PrepareKey refused the benchmark key");
  }
  const uint8_t mode = IsCbc(params.op) ? ModeCBC : ModeECB;
  if (InitCipher(&st->cipher, mode, HexText(params.iv).c_str()) != kCipherReady) {
    throw std::runtime_error("InitCipher refused the benchmark IV");
  }
  const JobParams s = params;
  // The length is passed in bits, so 1 MiB becomes 8,388,608; params.bytes must stay below 256 MiB
  // to fit an int32_t.
  const int32_t bits = static_cast<int32_t>(8 * params.bytes);
  if (IsEncrypt(params.op)) {
    return [st, s, bits] { EncryptBlocks(&st->cipher, &st->key, s.in, bits, s.out); };
  }
  return [st, s, bits] { DecryptBlocks(&st->cipher, &st->key, s.in, bits, s.out); };
}

Job PrepareKeyAlone(const JobParams& params) {
  auto key = std::make_shared<KeyInstance>();
  // Converted here so that the job does not time the hex conversion.
  const std::string text = HexText(params.key);
  const int32_t bits = Bits(params.key);
  return [key, text, bits] { PrepareKey(key.get(), DirEncrypt, bits, text.c_str()); };
}

}  // namespace orv::bench
