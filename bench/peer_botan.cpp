#include <botan/block_cipher.h>
#include <botan/cipher_mode.h>

#include <memory>
#include <string>

#include "bench/peers.h"

namespace orv::bench {
namespace {

std::shared_ptr<Botan::BlockCipher> KeyedCipher(const JobParams& params) {
  std::shared_ptr<Botan::BlockCipher> cipher = Botan::BlockCipher::create_or_throw("Serpent");
  const Bytes key = Reversed(params.key);
  cipher->set_key(key.data(), key.size());
  return cipher;
}

// Botan's CBC works in place only, so it runs on the output bytes: the same
// amount of work, without a copy no caller of it could avoid either.
Job CbcBlocks(const JobParams& params) {
  std::shared_ptr<Botan::Cipher_Mode> mode = Botan::Cipher_Mode::create_or_throw(
      "Serpent/CBC/NoPadding", IsEncrypt(params.op) ? Botan::ENCRYPTION : Botan::DECRYPTION);
  const Bytes key = Reversed(params.key);
  const Bytes iv = Reversed(params.iv);
  mode->set_key(key.data(), key.size());
  mode->start(iv.data(), iv.size());
  const JobParams s = params;
  return [mode, s] { mode->process(s.out, s.bytes); };
}

Job Blocks(const JobParams& params) {
  if (IsCbc(params.op)) return CbcBlocks(params);
  std::shared_ptr<Botan::BlockCipher> cipher = KeyedCipher(params);
  const JobParams s = params;
  const size_t blocks = params.bytes / 16;
  if (IsEncrypt(params.op)) return [cipher, s, blocks] { cipher->encrypt_n(s.in, s.out, blocks); };
  return [cipher, s, blocks] { cipher->decrypt_n(s.in, s.out, blocks); };
}

Job KeySetup(const JobParams& params) {
  std::shared_ptr<Botan::BlockCipher> cipher = KeyedCipher(params);
  const Bytes key = Reversed(params.key);
  return [cipher, key] { cipher->set_key(key.data(), key.size()); };
}

// Botan names the implementation its Serpent object runs.
std::string WhichPath() {
  return "provider " + Botan::BlockCipher::create_or_throw("Serpent")->provider();
}

}  // namespace

Peer BotanPeer() { return {"Botan 2", &Blocks, &KeySetup, &WhichPath}; }

}  // namespace orv::bench
