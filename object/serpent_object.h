// Life of a Serpent object: the initializer and destructor the host calls
// around every object, the two constructors, and the keying they share.
#ifndef ORV_OBJECT_SERPENT_OBJECT_H
#define ORV_OBJECT_SERPENT_OBJECT_H

#include <cstdint>

#include "object/serpent_data.h"
#include "shell/services/export.h"

namespace orv {

struct HostString;

SerpentData* FindSerpentData(void* object);

// Routines the class registers. `key` and `iv` may be nil.
void ORV_HOSTCALL InitializeObject(void* object);
void ORV_HOSTCALL DestroyObject(void* object);
void ORV_HOSTCALL ConstructSerpent(void* object, HostString* key, int32_t keyType, int32_t mode);
void ORV_HOSTCALL ConstructSerpentWithIv(void* object, HostString* key, int32_t keyType,
                                         int32_t mode, HostString* iv);

// Prepares the KeyInstance records `keyType` names (negative: none; 0: the
// encryption key; 1: the decryption key; 2 or more: both) from the key's
// first 32 bytes, or from the built-in default key when `key` is empty.
// False, with no key touched, when the heap refuses the key-text scratch.
bool SetObjectKeys(SerpentData* data, const HostString* key, int32_t keyType);

// Replaces the object's IV text with the text of 16 IV bytes. False, with the
// old text kept, when the host cannot make the string.
bool SetObjectIV(SerpentData* data, const uint8_t* ivBytes);

}  // namespace orv

#endif  // ORV_OBJECT_SERPENT_OBJECT_H
