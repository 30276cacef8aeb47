#include <cstdint>

#include "cipher/bitslice.h"
#include "cipher/cbc_encrypt.h"
#include "cipher/sbox_circuits_low_depth.h"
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

// Byte by byte, so the layout is the same on every machine and at any
// alignment; compilers fold this into one load or store where they can.
ORV_FORCE_INLINE uint32_t LoadWord(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

ORV_FORCE_INLINE void StoreWord(uint8_t* p, uint32_t w) {
  p[0] = static_cast<uint8_t>(w);
  p[1] = static_cast<uint8_t>(w >> 8);
  p[2] = static_cast<uint8_t>(w >> 16);
  p[3] = static_cast<uint8_t>(w >> 24);
}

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

// The chaining value stays in registers from block to block: CBC encryption
// is one long dependency chain, and a round trip through memory per block
// would lengthen it.
void CbcEncryptBlocksPortable(const uint8_t* in, uint8_t* out, size_t blocks,
                              const uint32_t* roundKeys, uint8_t* chain) {
  uint32_t x0 = LoadWord(chain), x1 = LoadWord(chain + 4), x2 = LoadWord(chain + 8),
           x3 = LoadWord(chain + 12);
  for (; blocks; --blocks, in += 16, out += 16) {
    x0 ^= LoadWord(in);
    x1 ^= LoadWord(in + 4);
    x2 ^= LoadWord(in + 8);
    x3 ^= LoadWord(in + 12);
    EncryptWords<OneBlockRounds>(x0, x1, x2, x3, roundKeys);
    StoreWord(out, x0);
    StoreWord(out + 4, x1);
    StoreWord(out + 8, x2);
    StoreWord(out + 12, x3);
  }
  StoreWord(chain, x0);
  StoreWord(chain + 4, x1);
  StoreWord(chain + 8, x2);
  StoreWord(chain + 12, x3);
}

}  // namespace orv
