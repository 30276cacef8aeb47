#include "object/serpent_object.h"

#include <cstddef>
#include <cstdlib>

#include "cipher/serpent.h"
#include "object/builtin_defaults.h"
#include "object/cipher_modes.h"
#include "shell/services/host_string.h"
#include "shell/services/instance_data.h"

namespace orv {
namespace {

constexpr int32_t kIvBytes = 16;
constexpr int32_t kIvTextRoom = 2 * kIvBytes + 2;
constexpr int32_t kMaxKeyBytes = kMaxKeyBits / 8;

uint8_t SettleMode(int32_t mode) { return mode == ModeCBC ? ModeCBC : ModeECB; }

const uint8_t* ChooseIv(const HostString* iv) {
  return StringLength(iv) >= kIvBytes ? StringBytes(iv) : kDefaultIv.data();
}

// ECB never reads the text, so an object without one passes an empty text.
const char* IvTextOf(const SerpentData& data) {
  if (data.ivText == nullptr) return "";
  return reinterpret_cast<const char*>(StringBytes(data.ivText));
}

bool NamesEncryptKey(int32_t keyType) { return keyType == 0 || keyType > 1; }
bool NamesDecryptKey(int32_t keyType) { return keyType >= 1; }

}  // namespace

SerpentData* FindSerpentData(void* object) {
  return static_cast<SerpentData*>(InstanceData(object));
}

void ORV_HOSTCALL InitializeObject(void* object) {
  // The host's allocation holds arbitrary bytes; every field gets a value that
  // makes the methods refuse until a constructor succeeds.
  *FindSerpentData(object) = SerpentData{};
}

void ORV_HOSTCALL DestroyObject(void* object) {
  SerpentData* data = FindSerpentData(object);
  HostString* ivText = data->ivText;
  // The host frees this memory without clearing it: keys, key text, held-back
  // bytes and the register must not outlive the object.
  SecureWipe(data, sizeof *data);
  ReleaseString(ivText);
}

void ORV_HOSTCALL ConstructSerpent(void* object, HostString* key, int32_t keyType, int32_t mode) {
  ConstructSerpentWithIv(object, key, keyType, mode, nullptr);
}

void ORV_HOSTCALL ConstructSerpentWithIv(void* object, HostString* key, int32_t keyType,
                                         int32_t mode, HostString* iv) {
  SerpentData* data = FindSerpentData(object);
  // Until every step has what it needs, the object refuses all work: a
  // half-built object would otherwise run under stale or missing state.
  data->constructed = false;
  const uint8_t settled = SettleMode(mode);
  if (settled == ModeCBC && !SetObjectIV(data, ChooseIv(iv))) return;
  if (!SetObjectKeys(data, key, keyType)) return;
  if (InitCipher(&data->cipher, settled, IvTextOf(*data)) != kCipherReady) return;
  data->mode = settled;
  data->constructed = true;
}

bool SetObjectKeys(SerpentData* data, const HostString* key, int32_t keyType) {
  int32_t length = StringLength(key);
  const uint8_t* bytes = StringBytes(key);
  if (length < 1) {
    bytes = kDefaultKey.data();
    length = kDefaultSecretBytes;
  }
  if (length > kMaxKeyBytes) length = kMaxKeyBytes;

  const size_t textSize = 2 * static_cast<size_t>(length) + 1;
  // The C heap: the plug-in links no C++ runtime on any platform.
  char* keyText = static_cast<char*>(std::malloc(textSize));
  if (keyText == nullptr) return false;
  BytesToHex(bytes, keyText, length);
  keyText[2 * length] = '\0';

  const int32_t bits = 8 * length;
  if (NamesEncryptKey(keyType) && NamesDecryptKey(keyType)) {
    // One schedule serves both records; they come out as two preparations
    // would make them.
    const bool prepared = PrepareKeyPair(&data->encryptKey, &data->decryptKey, bits, keyText) == 1;
    data->encryptKeyReady = prepared;
    data->decryptKeyReady = prepared;
  } else if (NamesEncryptKey(keyType)) {
    data->encryptKeyReady = PrepareKey(&data->encryptKey, DirEncrypt, bits, keyText) == 1;
  } else if (NamesDecryptKey(keyType)) {
    data->decryptKeyReady = PrepareKey(&data->decryptKey, DirDecrypt, bits, keyText) == 1;
  }
  SecureWipe(keyText, textSize);
  std::free(keyText);
  return true;
}

bool SetObjectIV(SerpentData* data, const uint8_t* ivBytes) {
  HostString* text = NewStringWithRoom(kIvTextRoom);
  if (text == nullptr) return false;
  ReleaseString(data->ivText);
  data->ivText = text;
  // Only the text matters; the string's host-visible length stays as made.
  char* digits = reinterpret_cast<char*>(WritableBytes(text));
  BytesToHex(ivBytes, digits, kIvBytes);
  digits[2 * kIvBytes] = '\0';
  return true;
}

}  // namespace orv
