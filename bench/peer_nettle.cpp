/*
 * Runs Serpent through nettle, whose functions work on plain structs. Keyed fills one State with
 * the key schedule and, for CBC, the IV; the job from Blocks shares ownership of it and passes it
 * to the call for its operation, while KeySetup times the schedule alone.
 */
#include <nettle/cbc.h>
#include <nettle/serpent.h>

#include <algorithm>
#include <memory>
#include <string>

#include "bench/peers.h"

namespace orv::bench {
namespace {

struct State {
  serpent_ctx ctx;
  uint8_t iv[SERPENT_BLOCK_SIZE];
};

std::shared_ptr<State> Keyed(const JobParams& params) {
  auto state = std::make_shared<State>();
  const Bytes key = Reversed(params.key);
  // One schedule serves both directions, so the operation is not looked at here.
  serpent_set_key(&state->ctx, key.size(), key.data());
  if (IsCbc(params.op)) {
    const Bytes iv = Reversed(params.iv);
    // The copy has no bound of its own: the IV must not exceed SERPENT_BLOCK_SIZE.
    std::copy(iv.begin(), iv.end(), state->iv);
  }
  return state;
}

// The CBC helpers take the block function with an untyped context.
void EncryptWith(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src) {
  serpent_encrypt(static_cast<const serpent_ctx*>(ctx), length, dst, src);
}
void DecryptWith(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src) {
  serpent_decrypt(static_cast<const serpent_ctx*>(ctx), length, dst, src);
}

Job Blocks(const JobParams& params) {
  std::shared_ptr<State> st = Keyed(params);
  const JobParams s = params;
  switch (params.op) {
    case Operation::EcbEncrypt:
      return [st, s] { serpent_encrypt(&st->ctx, s.bytes, s.out, s.in); };
    case Operation::EcbDecrypt:
      return [st, s] { serpent_decrypt(&st->ctx, s.bytes, s.out, s.in); };
    case Operation::CbcEncrypt:
      return [st, s] {
        // nettle writes the last ciphertext block back to st->iv, so a repeated run continues the
        // chain.
        cbc_encrypt(&st->ctx, &EncryptWith, SERPENT_BLOCK_SIZE, st->iv, s.bytes, s.out, s.in);
      };
    case Operation::CbcDecrypt:
      return [st, s] {
        cbc_decrypt(&st->ctx, &DecryptWith, SERPENT_BLOCK_SIZE, st->iv, s.bytes, s.out, s.in);
      };
  }
  // Reached only by a value outside the four operations.
  return {};
}

Job KeySetup(const JobParams& params) {
  auto st = std::make_shared<State>();
  const Bytes key = Reversed(params.key);
  return [st, key] { serpent_set_key(&st->ctx, key.size(), key.data()); };
}

// nettle offers no way to ask which code its Serpent runs.
std::string WhichPath() { return "unknown"; }

}  // namespace

Peer NettlePeer() { return {"nettle", &Blocks, &KeySetup, &WhichPath}; }

}  // namespace orv::bench
