#include <cstdint>

#include "cipher/bitslice.h"
#include "cipher/cbc_chain.h"
#include "cipher/cbc_encrypt.h"
#include "cipher/generated/sbox_circuits_low_depth.h"
#include "cipher/serpent.h"

namespace orv {
namespace {

// One block alone is one long dependency chain, bound by latency: the
// low-depth circuits both ways (the fewest-gates ones are deeper), and the
// next round's key mixed into the linear transformation, off the critical
// path. The key words are rotated as they are read: there is no run of
// blocks to prepare them for.
struct OneBlockRounds {
  using Encrypt = LowDepthCircuits;
  using Decrypt = LowDepthCircuits;
  static constexpr bool kKeyInTransform = true;
  static constexpr bool kPreRotatedKeys = false;
};

}  // namespace

// All four words are read before any is written, so in and out may be the
// same block.
void SerpentEncrypt(const uint8_t* in, uint8_t* out, const uint32_t* roundKeys) {
  uint32_t x0 = LoadWord(in), x1 = LoadWord(in + 4), x2 = LoadWord(in + 8), x3 = LoadWord(in + 12);
  EncryptWords<OneBlockRounds>(x0, x1, x2, x3, roundKeys);
  StoreWord(out, x0);
  StoreWord(out + 4, x1);
  StoreWord(out + 8, x2);
  StoreWord(out + 12, x3);
}

void SerpentDecrypt(const uint8_t* in, uint8_t* out, const uint32_t* roundKeys) {
  uint32_t x0 = LoadWord(in), x1 = LoadWord(in + 4), x2 = LoadWord(in + 8), x3 = LoadWord(in + 12);
  DecryptWords<OneBlockRounds>(x0, x1, x2, x3, roundKeys);
  StoreWord(out, x0);
  StoreWord(out + 4, x1);
  StoreWord(out + 8, x2);
  StoreWord(out + 12, x3);
}

void CbcEncryptBlocksPortable(const uint8_t* in, uint8_t* out, size_t blocks,
                              const uint32_t* roundKeys, uint8_t* chain) {
  CbcChain(
      in, out, blocks, chain,
      [roundKeys](uint32_t & x0, uint32_t & x1, uint32_t & x2, uint32_t & x3) __attribute__((
          always_inline)) { EncryptWords<OneBlockRounds>(x0, x1, x2, x3, roundKeys); });
}

}  // namespace orv
