/*
 * Runs Serpent through Crypto++. KeyedMode picks the class for the operation and keys it with the
 * bytes of the key, and for CBC the IV, in reverse order; Blocks keeps that object in its job,
 * while KeySetup makes the keying itself the job.
 */
#include <cryptopp/modes.h>
#include <cryptopp/serpent.h>

#include <memory>
#include <string>

#include "bench/peers.h"

namespace orv::bench {
namespace {

std::shared_ptr<CryptoPP::SymmetricCipher> KeyedMode(const JobParams& params) {
  const Bytes key = Reversed(params.key);
  const Bytes iv = Reversed(params.iv);
  std::shared_ptr<CryptoPP::SymmetricCipher> mode;
  switch (params.op) {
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
  // CBC takes its IV together with the key; ECB has none.
  if (IsCbc(params.op)) {
    mode->SetKeyWithIV(key.data(), key.size(), iv.data(), iv.size());
  } else {
    mode->SetKey(key.data(), key.size());
  }
  return mode;
}

Job Blocks(const JobParams& params) {
  std::shared_ptr<CryptoPP::SymmetricCipher> mode = KeyedMode(params);
  const JobParams s = params;
  // The output comes before the input here. A CBC object keeps its chaining value, so a repeated
  // run continues the chain instead of restarting at the IV.
  return [mode, s] { mode->ProcessData(s.out, s.in, s.bytes); };
}

Job KeySetup(const JobParams& params) {
  auto cipher = std::make_shared<CryptoPP::Serpent::Encryption>();
  const Bytes key = Reversed(params.key);
  return [cipher, key] { cipher->SetKey(key.data(), key.size()); };
}

// Crypto++ names the implementation behind an algorithm object.
std::string WhichPath() {
  return "provider " + CryptoPP::Serpent::Encryption().AlgorithmProvider();
}

}  // namespace

Peer CryptoppPeer() { return {"Crypto++", &Blocks, &KeySetup, &WhichPath}; }

}  // namespace orv::bench
