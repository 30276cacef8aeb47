#include <botan/block_cipher.h>
#include <botan/cipher_mode.h>

#include <memory>

#include "bench/peers.h"

namespace orv::bench {
namespace {

std::shared_ptr<Botan::BlockCipher> KeyedCipher(const JobSpec& spec) {
  std::shared_ptr<Botan::BlockCipher> cipher = Botan::BlockCipher::create_or_throw("Serpent");
  const Bytes key = Reversed(spec.key);
  cipher->set_key(key.data(), key.size());
  return cipher;
}

// Botan's CBC works in place only, so it runs on the output bytes: the same
// amount of work, without a copy no caller of it could avoid either.
Job CbcBlocks(const JobSpec& spec) {
  std::shared_ptr<Botan::Cipher_Mode> mode = Botan::Cipher_Mode::create_or_throw(
      "Serpent/CBC/NoPadding", IsEncrypt(spec.op) ? Botan::ENCRYPTION : Botan::DECRYPTION);
  const Bytes key = Reversed(spec.key);
  const Bytes iv = Reversed(spec.iv);
  mode->set_key(key.data(), key.size());
  mode->start(iv.data(), iv.size());
  const JobSpec s = spec;
  return [mode, s] { mode->process(s.out, s.bytes); };
}

Job Blocks(const JobSpec& spec) {
  if (IsCbc(spec.op)) return CbcBlocks(spec);
  std::shared_ptr<Botan::BlockCipher> cipher = KeyedCipher(spec);
  const JobSpec s = spec;
  const size_t blocks = spec.bytes / 16;
  if (IsEncrypt(spec.op)) return [cipher, s, blocks] { cipher->encrypt_n(s.in, s.out, blocks); };
  return [cipher, s, blocks] { cipher->decrypt_n(s.in, s.out, blocks); };
}

Job KeySetup(const JobSpec& spec) {
  std::shared_ptr<Botan::BlockCipher> cipher = KeyedCipher(spec);
  const Bytes key = Reversed(spec.key);
  return [cipher, key] { cipher->set_key(key.data(), key.size()); };
}

}  // namespace

Peer BotanPeer() { return {"Botan 2", &Blocks, &KeySetup}; }

}  // namespace orv::bench
