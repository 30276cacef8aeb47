#include "object/streaming.h"

#include <cstring>
#include <limits>

#include "object/cipher_modes.h"
#include "object/serpent_data.h"
#include "object/serpent_object.h"
#include "shell/services/host_string.h"

namespace orv {
namespace {

using BlockRoutine = int32_t (*)(CipherInstance*, const KeyInstance*, const uint8_t*, int32_t,
                                 uint8_t*);

// The mode layer counts bits in a signed 32-bit integer: the longest run it
// can take is just under 256 MiB.
constexpr int32_t kMaxRunBytes =
    std::numeric_limits<int32_t>::max() / kCipherBlockBits * kBlockBytes;

struct StreamDirection {
  const KeyInstance* key;
  uint8_t* carry;
  int16_t* count;
  BlockRoutine runBlocks;
};

// Tops the carry up from the input. True when the carry now holds a whole
// block (the caller empties it); false when the input ran out first, in which
// case all of it joined the carry.
bool FillCarry(int16_t* count, int32_t* remaining, uint8_t* carry, const uint8_t** input) {
  const int32_t missing = kBlockBytes - *count;
  if (*remaining < missing) {
    std::memcpy(carry + *count, *input, static_cast<size_t>(*remaining));
    *count = static_cast<int16_t>(*count + *remaining);
    return false;
  }
  std::memcpy(carry + *count, *input, static_cast<size_t>(missing));
  *input += missing;
  *remaining -= missing;
  return true;
}

// Below 256 MiB this is a single mode-layer call.
void RunWholeBlocks(CipherInstance* cipher, const StreamDirection& direction, const uint8_t* input,
                    int32_t bytes, uint8_t* output) {
  while (bytes > 0) {
    const int32_t run = bytes < kMaxRunBytes ? bytes : kMaxRunBytes;
    direction.runBlocks(cipher, direction.key, input, run * 8, output);
    input += run;
    output += run;
    bytes -= run;
  }
}

HostString* Stream(SerpentData* data, const StreamDirection& direction, const HostString* string) {
  const uint8_t* input = StringBytes(string);
  int32_t remaining = StringLength(string);
  const int16_t held = *direction.count;
  const int64_t total = static_cast<int64_t>(held) + remaining;

  if (held > 0 && total < kBlockBytes) {
    FillCarry(direction.count, &remaining, direction.carry, &input);
    return nullptr;
  }
  // The result string comes before any change, so a host that cannot make it
  // leaves carry and register exactly as they were and the call can be retried.
  const int64_t produced = total - total % kBlockBytes;
  if (produced > std::numeric_limits<int32_t>::max()) return nullptr;
  HostString* result = NewStringWithRoom(static_cast<int32_t>(produced));
  if (result == nullptr) return nullptr;
  uint8_t* output = WritableBytes(result);

  int32_t written = 0;
  if (held > 0 && FillCarry(direction.count, &remaining, direction.carry, &input)) {
    direction.runBlocks(&data->cipher, direction.key, direction.carry, kCipherBlockBits, output);
    *direction.count = 0;
    written = kBlockBytes;
  }
  const int32_t wholeBytes = remaining - remaining % kBlockBytes;
  RunWholeBlocks(&data->cipher, direction, input, wholeBytes, output + written);
  written += wholeBytes;
  input += wholeBytes;
  remaining -= wholeBytes;

  if (remaining > 0) {
    std::memcpy(direction.carry, input, static_cast<size_t>(remaining));
    *direction.count = static_cast<int16_t>(remaining);
  }
  SetStringLength(result, written);
  return result;
}

HostString* HeldBytes(const SerpentData& data, const uint8_t* carry, int16_t count) {
  if (!data.constructed || count <= 0) return nullptr;
  return NewStringFromBytes(carry, count);
}

}  // namespace

HostString* ORV_HOSTCALL Encrypt(void* object, HostString* string) {
  SerpentData* data = FindSerpentData(object);
  if (!data->constructed || !data->encryptKeyReady) return nullptr;
  return Stream(data, {&data->encryptKey, data->encryptCarry, &data->encryptCount, EncryptBlocks},
                string);
}

HostString* ORV_HOSTCALL Decrypt(void* object, HostString* string) {
  SerpentData* data = FindSerpentData(object);
  if (!data->constructed || !data->decryptKeyReady) return nullptr;
  return Stream(data, {&data->decryptKey, data->decryptCarry, &data->decryptCount, DecryptBlocks},
                string);
}

HostString* ORV_HOSTCALL FinishEncrypt(void* object) {
  const SerpentData* data = FindSerpentData(object);
  return HeldBytes(*data, data->encryptCarry, data->encryptCount);
}

HostString* ORV_HOSTCALL FinishDecrypt(void* object) {
  const SerpentData* data = FindSerpentData(object);
  return HeldBytes(*data, data->decryptCarry, data->decryptCount);
}

int32_t ORV_HOSTCALL PaddingBlockSize(void*) { return kBlockBytes; }

}  // namespace orv
