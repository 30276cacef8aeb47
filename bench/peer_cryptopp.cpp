#include <cryptopp/modes.h>
#include <cryptopp/serpent.h>

#include <memory>

#include "bench/peers.h"

namespace orv::bench {
namespace {

std::shared_ptr<CryptoPP::SymmetricCipher> KeyedMode(const JobSpec& spec) {
  const Bytes key = Reversed(spec.key);
  const Bytes iv = Reversed(spec.iv);
  std::shared_ptr<CryptoPP::SymmetricCipher> mode;
  switch (spec.op) {
    case Operation::EcbEncrypt:
      mode = std::make_shared<CryptoPP::ECB_Mode<CryptoPP::Serpent>::Encryption>();
      break;
    case Operation::EcbDecrypt:
      mode = std::make_shared<CryptoPP::ECB_Mode<CryptoPP::Serpent>::Decryption>();
      break;
    case Operation::CbcEncrypt:
      mode = std::make_shared<CryptoPP::CBC_Mode<CryptoPP::Serpent>::Encryption>();
      break;
    case Operation::CbcDecrypt:
      mode = std::make_shared<CryptoPP::CBC_Mode<CryptoPP::Serpent>::Decryption>();
      break;
  }
  if (IsCbc(spec.op)) {
    mode->SetKeyWithIV(key.data(), key.size(), iv.data(), iv.size());
  } else {
    mode->SetKey(key.data(), key.size());
  }
  return mode;
}

Job Blocks(const JobSpec& spec) {
  std::shared_ptr<CryptoPP::SymmetricCipher> mode = KeyedMode(spec);
  const JobSpec s = spec;
  return [mode, s] { mode->ProcessData(s.out, s.in, s.bytes); };
}

Job KeySetup(const JobSpec& spec) {
  auto cipher = std::make_shared<CryptoPP::Serpent::Encryption>();
  const Bytes key = Reversed(spec.key);
  return [cipher, key] { cipher->SetKey(key.data(), key.size()); };
}

}  // namespace

Peer CryptoppPeer() { return {"Crypto++", &Blocks, &KeySetup}; }

}  // namespace orv::bench
