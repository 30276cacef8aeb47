#include "object/cipher_modes.h"

#include <cstddef>
#include <cstring>

namespace orv {
namespace {

bool IsKnownMode(uint8_t mode) { return mode == ModeECB || mode == ModeCBC; }

// The register's words are kept in block layout, so moving them to and from a
// working block is the little-endian store and load of each word.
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

// Each run hands all its blocks to the cipher core at once, which runs as
// many of them side by side as the processor allows. Output may overlay the
// input in every run.

void EcbEncryptRun(const uint32_t* roundKeys, const uint8_t* input, uint8_t* output,
                   int32_t blocks) {
  SerpentEncryptBlocks(input, output, static_cast<size_t>(blocks), roundKeys);
}

void EcbDecryptRun(const uint32_t* roundKeys, const uint8_t* input, uint8_t* output,
                   int32_t blocks) {
  SerpentDecryptBlocks(input, output, static_cast<size_t>(blocks), roundKeys);
}

// CBC encryption is inherently serial: each block needs the previous result.
void CbcEncryptRun(const uint32_t* roundKeys, const uint8_t* input, uint8_t* output, int32_t blocks,
                   uint8_t* chain) {
  SerpentCbcEncryptBlocks(input, output, static_cast<size_t>(blocks), roundKeys, chain);
}

void CbcDecryptRun(const uint32_t* roundKeys, const uint8_t* input, uint8_t* output, int32_t blocks,
                   uint8_t* chain) {
  SerpentCbcDecryptBlocks(input, output, static_cast<size_t>(blocks), roundKeys, chain);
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
  if (!IsKnownMode(cipher->mode)) return kCipherNotSetUp;
  if (inputBits <= 0) return inputBits;
  const int32_t blocks = inputBits / kCipherBlockBits;
  if (cipher->mode == ModeECB) {
    EcbEncryptRun(key->roundKeys, input, output, blocks);
    return inputBits;
  }
  uint8_t chain[kBlockBytes];
  LoadRegister(*cipher, chain);
  CbcEncryptRun(key->roundKeys, input, output, blocks, chain);
  StoreRegister(cipher, chain);
  return inputBits;
}

int32_t DecryptBlocks(CipherInstance* cipher, const KeyInstance* key, const uint8_t* input,
                      int32_t inputBits, uint8_t* output) {
  if (!IsKnownMode(cipher->mode)) return kCipherNotSetUp;
  if (inputBits <= 0) return inputBits;
  const int32_t blocks = inputBits / kCipherBlockBits;
  if (cipher->mode == ModeECB) {
    EcbDecryptRun(key->roundKeys, input, output, blocks);
    return inputBits;
  }
  uint8_t chain[kBlockBytes];
  LoadRegister(*cipher, chain);
  CbcDecryptRun(key->roundKeys, input, output, blocks, chain);
  StoreRegister(cipher, chain);
  return inputBits;
}

}  // namespace orv
