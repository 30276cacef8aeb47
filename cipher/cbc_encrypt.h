// The variants beneath SerpentCbcEncryptBlocks. CBC encryption is one
// chain of blocks, each one chain of 32 rounds: no vector path helps it,
// but instructions that shorten the chain do. Each variant gives the same
// bytes; the first this machine runs is chosen once. Tests run every one.
#ifndef ORV_CIPHER_CBC_ENCRYPT_H
#define ORV_CIPHER_CBC_ENCRYPT_H

#include <cstddef>
#include <cstdint>

namespace orv {

using CbcEncryptFn = void (*)(const uint8_t* in, uint8_t* out, size_t blocks, const uint32_t* rk,
                              uint8_t* chain);

struct CbcEncryptVariant {
  const char* name;
  bool (*supported)();
  CbcEncryptFn run;
  const char* needs;  // what `supported` asks of the processor, for messages
};

// Every variant compiled into this build, preferred first; the last runs
// everywhere.
const CbcEncryptVariant* AllCbcEncryptVariants(size_t* count);
// The first of `variants` whose `supported` answers true, or the last.
const CbcEncryptVariant& FirstSupportedCbcEncryptVariant(const CbcEncryptVariant* variants,
                                                         size_t count);
// FirstSupportedCbcEncryptVariant of all, chosen once.
const CbcEncryptVariant& ChosenCbcEncryptVariant();

// One block at a time with the round keys as they are (block_transform.cpp).
void CbcEncryptBlocksPortable(const uint8_t* in, uint8_t* out, size_t blocks, const uint32_t* rk,
                              uint8_t* chain);
// The same with BMI1 and BMI2 (kernels_cbc_bmi.cpp); x86 builds only.
void CbcEncryptBlocksBmi(const uint8_t* in, uint8_t* out, size_t blocks, const uint32_t* rk,
                         uint8_t* chain);

}  // namespace orv

#endif  // ORV_CIPHER_CBC_ENCRYPT_H
