#include <cstdint>
#include <cstring>
#include <utility>

#include "cipher/bitslice.h"
#include "cipher/ct_check.h"
#include "cipher/serpent.h"

namespace orv {
namespace {

constexpr uint32_t kGoldenRatio = 0x9E3779B9u;
constexpr int kPrekeyCount = kRoundKeyWords;  // w0..w131

struct ScheduleScratch {
  uint32_t prekeys[8 + kPrekeyCount];  // the padded key, then w0..w131
  uint32_t roundKeys[kRoundKeyWords];
};

// The L low bits of the key, one bit set above them, zeros up to 256 bits.
// Only the public length steers this; the key words themselves are masked,
// never tested.
void BuildPaddedKey(const uint32_t* keyWords, int32_t bitLength, uint32_t* padded) {
  const int32_t fullWords = bitLength / 32;
  const int32_t spareBits = bitLength % 32;
  for (int32_t j = 0; j < 8; ++j) padded[j] = j < fullWords ? keyWords[j] : 0u;
  if (bitLength < kMaxKeyBits) {
    const uint32_t bit = uint32_t{1} << spareBits;
    // With no spare bits the top key word was never written, so it is not read.
    const uint32_t partial = spareBits ? keyWords[fullWords] & (bit - 1u) : 0u;
    padded[fullWords] = partial | bit;
  }
}

void ExpandPrekeys(uint32_t* w) {
  for (int i = 0; i < kPrekeyCount; ++i) {
    const uint32_t mixed =
        w[i] ^ w[i + 3] ^ w[i + 5] ^ w[i + 7] ^ kGoldenRatio ^ static_cast<uint32_t>(i);
    w[i + 8] = RotateLeft<11>(mixed);
  }
}

// Round key I passes prekeys 4I..4I+3 through S-box (3 - I) mod 8.
template <int I>
ORV_FORCE_INLINE void MakeRoundKey(const uint32_t* prekeys, uint32_t* roundKeys) {
  uint32_t x0 = prekeys[4 * I], x1 = prekeys[4 * I + 1], x2 = prekeys[4 * I + 2],
           x3 = prekeys[4 * I + 3];
  ApplySbox<(35 - I) % 8>(x0, x1, x2, x3);
  roundKeys[4 * I] = x0;
  roundKeys[4 * I + 1] = x1;
  roundKeys[4 * I + 2] = x2;
  roundKeys[4 * I + 3] = x3;
}

template <int... I>
void MakeRoundKeys(const uint32_t* prekeys, uint32_t* roundKeys, std::integer_sequence<int, I...>) {
  (MakeRoundKey<I>(prekeys, roundKeys), ...);
}

void StoreKeyText(KeyInstance* key, const char* keyText) {
  size_t i = 0;
  // Where the text ends is its length, which is public; the digits are not.
  for (; i < sizeof key->keyText && CtPublic(keyText[i] != '\0'); ++i) key->keyText[i] = keyText[i];
  for (; i < sizeof key->keyText; ++i) key->keyText[i] = '\0';
}

}  // namespace

int32_t PrepareKey(KeyInstance* key, uint8_t direction, int32_t bitLength, const char* keyText) {
  if (direction != DirEncrypt && direction != DirDecrypt) return -1;
  if (bitLength < 1 || bitLength > kMaxKeyBits) return -2;

  key->direction = direction;
  key->keyLength = bitLength;
  StoreKeyText(key, keyText);
  if (HexToWords(bitLength, keyText, key->keyWords) <= 0) return -2;

  ScheduleScratch scratch;
  BuildPaddedKey(key->keyWords, bitLength, scratch.prekeys);
  ExpandPrekeys(scratch.prekeys);
  MakeRoundKeys(scratch.prekeys + 8, scratch.roundKeys,
                std::make_integer_sequence<int, kRoundKeyCount>{});
  std::memcpy(key->roundKeys, scratch.roundKeys, sizeof key->roundKeys);
  SecureWipe(&scratch, sizeof scratch);
  return 1;
}

}  // namespace orv
