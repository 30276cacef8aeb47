#include "object/cipher_modes.h"

#include <cstddef>
#include <cstring>

namespace orv {
namespace {

bool IsKnownMode(uint8_t mode) { return mode == ModeECB || mode == ModeCBC; }

// The register's words are kept in block layout, so moving them to and from a
// working block is the little-endian store and load of each word: a plain
// copy where the processor is little-endian. Compilers kept the byte loops as
// sixteen byte moves and shifts each way, a fifth of a one-block CBC call's
// own instructions.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
void LoadRegister(const CipherInstance& cipher, uint8_t* block) {
  std::memcpy(block, cipher.chainRegister, kBlockBytes);
}

void StoreRegister(CipherInstance* cipher, const uint8_t* block) {
  std::memcpy(cipher->chainRegister, block, kBlockBytes);
}
#else
void LoadRegister(const CipherInstance& cipher, uint8_t* block) {
  for (int j = 0; j < 4; ++j) {
    const uint32_t word = cipher.chainRegister[j];
    for (int b = 0; b < 4; ++b) block[4 * j + b] = static_cast<uint8_t>(word >> (8 * b));
  }
}

void StoreRegister(CipherInstance* cipher, const uint8_t* block) {
  for (int j = 0; j < 4; ++j) {
    uint32_t word = 0;
    for (int b = 0; b < 4; ++b) word |= static_cast<uint32_t>(block[4 * j + b]) << (8 * b);
    cipher->chainRegister[j] = word;
  }
}
#endif

// What one direction runs in each mode. The cipher core takes all the blocks
// of a call at once and runs as many of them side by side as the processor
// allows; CBC encryption is inherently serial, each block needing the
// previous result. Output may overlay the input in every run.
struct Direction {
  void (*ecb)(const uint8_t* in, uint8_t* out, size_t blocks, const KeyInstance* key);
  void (*cbc)(const uint8_t* in, uint8_t* out, size_t blocks, const KeyInstance* key,
              uint8_t* chain);
};

void CbcEncryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks, const KeyInstance* key,
                      uint8_t* chain) {
  SerpentCbcEncryptBlocks(in, out, blocks, key->roundKeys, chain);
}

constexpr Direction kEncrypt = {&SerpentEncryptBlocks, &CbcEncryptBlocks};
constexpr Direction kDecrypt = {&SerpentDecryptBlocks, &SerpentCbcDecryptBlocks};

int32_t RunBlocks(const Direction& direction, CipherInstance* cipher, const KeyInstance* key,
                  const uint8_t* input, int32_t inputBits, uint8_t* output) {
  if (!IsKnownMode(cipher->mode)) return kCipherNotSetUp;
  if (inputBits <= 0) return inputBits;
  const size_t blocks = static_cast<size_t>(inputBits / kCipherBlockBits);
  if (cipher->mode == ModeECB) {
    direction.ecb(input, output, blocks, key);
    return inputBits;
  }
  uint8_t chain[kBlockBytes];
  LoadRegister(*cipher, chain);
  direction.cbc(input, output, blocks, key, chain);
  StoreRegister(cipher, chain);
  return inputBits;
}

}  // namespace

int32_t InitCipher(CipherInstance* cipher, uint8_t mode, const char* ivText) {
  if (!IsKnownMode(mode)) return kBadCipherMode;
  cipher->mode = mode;
  cipher->blockSize = kCipherBlockBits;
  if (mode == ModeECB) return kCipherReady;
  // HexToWords writes nothing when it refuses, so the register survives a bad text.
  if (ivText == nullptr || HexToWords(cipher->blockSize, ivText, cipher->chainRegister) < 0) {
    return kBadCipherIv;
  }
  return kCipherReady;
}

int32_t EncryptBlocks(CipherInstance* cipher, const KeyInstance* key, const uint8_t* input,
                      int32_t inputBits, uint8_t* output) {
  return RunBlocks(kEncrypt, cipher, key, input, inputBits, output);
}

int32_t DecryptBlocks(CipherInstance* cipher, const KeyInstance* key, const uint8_t* input,
                      int32_t inputBits, uint8_t* output) {
  return RunBlocks(kDecrypt, cipher, key, input, inputBits, output);
}

}  // namespace orv
