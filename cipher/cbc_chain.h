// The loop of CBC encryption, shared by its variants (cipher/cbc_encrypt.h):
// each plaintext block is XORed into the chaining value, which a round
// function then encrypts in place. The chaining value stays in registers
// from block to block: CBC encryption is one long dependency chain, and a
// round trip through memory per block would lengthen it.
#ifndef ORV_CIPHER_CBC_CHAIN_H
#define ORV_CIPHER_CBC_CHAIN_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cipher/isa_namespace.h"

namespace orv {
inline namespace ORV_ISA {
namespace {

// Words least significant byte first at any alignment: one move on a
// little-endian machine, byte by byte elsewhere (which compilers do not
// always fold into one load).
ORV_FORCE_INLINE uint32_t LoadWord(const uint8_t* p) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
#else
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
#endif
}

ORV_FORCE_INLINE void StoreWord(uint8_t* p, uint32_t w) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(p, &w, 4);
#else
  p[0] = static_cast<uint8_t>(w);
  p[1] = static_cast<uint8_t>(w >> 8);
  p[2] = static_cast<uint8_t>(w >> 16);
  p[3] = static_cast<uint8_t>(w >> 24);
#endif
}

// encryptWords(x0, x1, x2, x3) runs the 32 rounds on the chaining value; the
// variants pass an always-inline lambda, so the rounds sit in the loop.
template <typename EncryptWordsFn>
ORV_FORCE_INLINE void CbcChain(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t* chain,
                               EncryptWordsFn encryptWords) {
  uint32_t x0 = LoadWord(chain), x1 = LoadWord(chain + 4), x2 = LoadWord(chain + 8),
           x3 = LoadWord(chain + 12);
  for (; blocks; --blocks, in += 16, out += 16) {
    x0 ^= LoadWord(in);
    x1 ^= LoadWord(in + 4);
    x2 ^= LoadWord(in + 8);
    x3 ^= LoadWord(in + 12);
    encryptWords(x0, x1, x2, x3);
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

}  // namespace
}  // namespace ORV_ISA
}  // namespace orv

#endif  // ORV_CIPHER_CBC_CHAIN_H
