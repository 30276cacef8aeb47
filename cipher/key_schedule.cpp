#include <cstdint>
#include <cstring>
#include <utility>

#include "cipher/bitslice.h"
#include "cipher/ct_check.h"
#include "cipher/generated/sbox_circuits.h"
#include "cipher/serpent.h"

namespace orv {
namespace {

constexpr uint32_t kGoldenRatio = 0x9E3779B9u;

// The prekey recurrence is one serial chain, and a chain through memory pays
// a store-to-load forwarding delay on every step. The eight words it reads
// back live in a window indexed by constants, which the compiler keeps in
// registers: slot i % 8 holds w(i - 8) until step i overwrites it with w(i).
struct PrekeyWindow {
  uint32_t slot[8];
};

// The L low bits of the key, one bit set above them, zeros up to 256 bits.
// Only the public length steers this; the key words themselves are masked,
// never tested. Filled in place, word by word: a copy of the whole window
// would be a vector load over word stores, which waits for the stores to land
// instead of taking them from the store buffer, at the very start of the chain.
void BuildPaddedKey(const uint32_t* keyWords, int32_t bitLength, PrekeyWindow* padded) {
  const int32_t fullWords = bitLength / 32;
  const int32_t spareBits = bitLength % 32;
  for (int32_t j = 0; j < 8; ++j) padded->slot[j] = j < fullWords ? keyWords[j] : 0u;
  if (bitLength < kMaxKeyBits) {
    const uint32_t bit = uint32_t{1} << spareBits;
    // With no spare bits the top key word was never written, so it is not read.
    const uint32_t partial = spareBits ? keyWords[fullWords] & (bit - 1u) : 0u;
    padded->slot[fullWords] = partial | bit;
  }
}

// The step constants, 0x9E3779B9 XOR i. Read from a table by the step's
// public index, they cost the chain no arithmetic.
struct StepConstants {
  uint32_t value[kRoundKeyWords];
};

constexpr StepConstants MakeStepConstants() {
  StepConstants c{};
  for (int i = 0; i < kRoundKeyWords; ++i) c.value[i] = kGoldenRatio ^ static_cast<uint32_t>(i);
  return c;
}

constexpr StepConstants kStepConstants = MakeStepConstants();

// Step J of a stretch of prekeys whose constants start at `constants`; the
// stretch starts at a multiple of eight, so J alone picks the window slots.
template <int J>
ORV_FORCE_INLINE uint32_t NextPrekey(PrekeyWindow& w, const uint32_t* constants) {
  uint32_t& oldest = w.slot[J % 8];
  // Only w(i - 1) is new; the rest is ready steps ahead, so it joins last and
  // each step costs one XOR and one rotation of latency. The compiler would
  // otherwise reassociate the XORs and put the newest word first.
  uint32_t early = oldest ^ w.slot[(J + 3) % 8] ^ w.slot[(J + 5) % 8] ^ constants[J];
  __asm__("" : "+r"(early));
  oldest = RotateLeft<11>(early ^ w.slot[(J + 7) % 8]);
  return oldest;
}

// Round key I of a stretch passes its four prekeys through S-box
// (3 - I) mod 8, as soon as they exist, so the S-box work of one fills the
// gaps the serial chain of the next leaves in the processor.
template <int I>
ORV_FORCE_INLINE void MakeRoundKey(PrekeyWindow& w, const uint32_t* constants,
                                   uint32_t* roundKeys) {
  uint32_t x0 = NextPrekey<4 * I>(w, constants);
  uint32_t x1 = NextPrekey<4 * I + 1>(w, constants);
  uint32_t x2 = NextPrekey<4 * I + 2>(w, constants);
  uint32_t x3 = NextPrekey<4 * I + 3>(w, constants);
  // Fewest gates: this work fills the gaps beside the prekey chain, so what
  // counts is instructions, not depth.
  FewestGatesCircuits::Sbox<(35 - I) % 8>(x0, x1, x2, x3);
  roundKeys[4 * I] = x0;
  roundKeys[4 * I + 1] = x1;
  roundKeys[4 * I + 2] = x2;
  roundKeys[4 * I + 3] = x3;
}

template <int... I>
ORV_FORCE_INLINE void MakeRoundKeys(PrekeyWindow& w, const uint32_t* constants, uint32_t* roundKeys,
                                    std::integer_sequence<int, I...>) {
  (MakeRoundKey<I>(w, constants, roundKeys), ...);
}

// Nothing can fail once the key words are read, so the round keys go straight
// into the record; the window is the only scratch left to wipe. The S-boxes
// repeat every eight round keys, so K0..K31 run as four turns of one stretch
// of eight and K32 alone: fully unrolled (some 1,800 instructions) the
// schedule's speed depended on where it was linked and inlined
// (docs/performance.md); the loop keeps the code a quarter of that size.
void Schedule(const uint32_t* keyWords, int32_t bitLength, uint32_t* roundKeys) {
  PrekeyWindow window;
  BuildPaddedKey(keyWords, bitLength, &window);
  constexpr int kStretch = 8;
  for (int first = 0; first < kRoundKeyCount - 1; first += kStretch) {
    MakeRoundKeys(window, kStepConstants.value + 4 * first, roundKeys + 4 * first,
                  std::make_integer_sequence<int, kStretch>{});
  }
  MakeRoundKeys(window, kStepConstants.value + 4 * 32, roundKeys + 4 * 32,
                std::make_integer_sequence<int, 1>{});
  SecureWipe(&window, sizeof window);
}

void StoreKeyText(KeyInstance* key, const char* keyText) {
  size_t length = 0;
  // Where the text ends is its length, which is public; the digits are not.
  while (length < sizeof key->keyText && CtPublic(keyText[length] != '\0')) ++length;
  std::memcpy(key->keyText, keyText, length);
  std::memset(key->keyText + length, 0, sizeof key->keyText - length);
}

int32_t KeyWordCount(int32_t bitLength) { return (bitLength + 31) / 32; }

// Direction, length and text stored, key words read: what PrepareKey does
// before the schedule, with its result codes.
int32_t ReadKey(KeyInstance* key, uint8_t direction, int32_t bitLength, const char* keyText) {
  if (direction != DirEncrypt && direction != DirDecrypt) return -1;
  if (bitLength < 1 || bitLength > kMaxKeyBits) return -2;

  key->direction = direction;
  key->keyLength = bitLength;
  StoreKeyText(key, keyText);
  if (HexToWords(bitLength, keyText, key->keyWords) <= 0) return -2;
  return 1;
}

}  // namespace

int32_t PrepareKey(KeyInstance* key, uint8_t direction, int32_t bitLength, const char* keyText) {
  const int32_t result = ReadKey(key, direction, bitLength, keyText);
  if (result != 1) return result;
  Schedule(key->keyWords, bitLength, key->roundKeys);
  PrepareRotatedKeys(key->roundKeys, key->preRotatedKeys);
  return 1;
}

void SetRoundKeys(KeyInstance* key, const uint32_t* roundKeys) {
  std::memcpy(key->roundKeys, roundKeys, sizeof key->roundKeys);
  PrepareRotatedKeys(key->roundKeys, key->preRotatedKeys);
}

int32_t PrepareKeyPair(KeyInstance* encryptKey, KeyInstance* decryptKey, int32_t bitLength,
                       const char* keyText) {
  const int32_t result = ReadKey(encryptKey, DirEncrypt, bitLength, keyText);
  // A refusal stores a different part of the record for each code; the second
  // record, refused the same way, gets exactly that part.
  if (result != 1) return ReadKey(decryptKey, DirDecrypt, bitLength, keyText);
  decryptKey->direction = DirDecrypt;
  decryptKey->keyLength = bitLength;
  std::memcpy(decryptKey->keyText, encryptKey->keyText, sizeof decryptKey->keyText);
  std::memcpy(decryptKey->keyWords, encryptKey->keyWords,
              sizeof(uint32_t) * static_cast<size_t>(KeyWordCount(bitLength)));
  Schedule(encryptKey->keyWords, bitLength, encryptKey->roundKeys);
  PrepareRotatedKeys(encryptKey->roundKeys, encryptKey->preRotatedKeys);
  std::memcpy(decryptKey->roundKeys, encryptKey->roundKeys, sizeof decryptKey->roundKeys);
  std::memcpy(decryptKey->preRotatedKeys, encryptKey->preRotatedKeys,
              sizeof decryptKey->preRotatedKeys);
  return 1;
}

}  // namespace orv
