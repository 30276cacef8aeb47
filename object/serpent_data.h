// The record the host keeps inside every Serpent object. The host allocates it
// at the registered size and never looks inside.
#ifndef ORV_OBJECT_SERPENT_DATA_H
#define ORV_OBJECT_SERPENT_DATA_H

#include <cstdint>

#include "cipher/serpent.h"
#include "object/cipher_modes.h"

namespace orv {

struct HostString;

struct SerpentData {
  CipherInstance cipher;   // one register, shared by Encrypt and Decrypt
  KeyInstance encryptKey;  // prepared with DirEncrypt
  KeyInstance decryptKey;  // prepared with DirDecrypt
  uint8_t encryptCarry[kBlockBytes];
  int16_t encryptCount;  // bytes held back by Encrypt, 0..15
  uint8_t decryptCarry[kBlockBytes];
  int16_t decryptCount;  // bytes held back by Decrypt, 0..15
  HostString* ivText;    // owned reference, or nil
  int32_t mode;          // as settled by the constructor; the methods read cipher.mode
  // A direction runs only under a key that was actually prepared, and only
  // after a constructor completed: otherwise the output would be under
  // whatever bytes the host's allocation left, a failure disguised as success.
  bool encryptKeyReady;
  bool decryptKeyReady;
  bool constructed;  // the last constructor call got everything it needed
};

}  // namespace orv

#endif  // ORV_OBJECT_SERPENT_DATA_H
