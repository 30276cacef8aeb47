// The mode layer: chains the block transform over runs of whole blocks in
// ECB or CBC. One CipherInstance carries the chaining register from call to
// call and is shared by both directions.
#ifndef ORV_OBJECT_CIPHER_MODES_H
#define ORV_OBJECT_CIPHER_MODES_H

#include <cstdint>

#include "cipher/serpent.h"

namespace orv {

enum : uint8_t { ModeECB = 1, ModeCBC = 2 };

// Result codes. The block routines return the input length in bits on success.
constexpr int32_t kCipherReady = 1;
constexpr int32_t kBadCipherMode = -4;   // InitCipher: mode not 1 or 2, nothing stored
constexpr int32_t kBadCipherIv = -5;     // InitCipher: IV text unusable (CBC)
constexpr int32_t kCipherNotSetUp = -5;  // block routines: instance holds no valid mode

constexpr int32_t kCipherBlockBits = 128;

struct CipherInstance {
  uint8_t mode;               // ModeECB or ModeCBC once InitCipher succeeded
  uint32_t chainRegister[4];  // R0..R3 in block layout: R0 is register bytes 0-3, LSB first
  int32_t blockSize;          // bits; the width the IV text is parsed to
};

// Sets up `cipher`. In CBC the first 32 characters of `ivText` must be
// hexadecimal digits; R0 takes the last eight, R3 the first eight, so the
// BytesToHex text of an IV puts the IV into the register byte-reversed.
// ECB never reads `ivText` and leaves the register as it was.
int32_t InitCipher(CipherInstance* cipher, uint8_t mode, const char* ivText);

// Run `inputBits / 128` whole blocks from `input` to `output` (which may be
// the same bytes). A length of 0 or less processes nothing and is returned.
// In CBC the register is read once at the start and stored once at the end,
// leaving it on the last ciphertext block, so split calls chain seamlessly.
int32_t EncryptBlocks(CipherInstance* cipher, const KeyInstance* key, const uint8_t* input,
                      int32_t inputBits, uint8_t* output);
int32_t DecryptBlocks(CipherInstance* cipher, const KeyInstance* key, const uint8_t* input,
                      int32_t inputBits, uint8_t* output);

}  // namespace orv

#endif  // ORV_OBJECT_CIPHER_MODES_H
