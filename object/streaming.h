// The streaming methods of a Serpent object: whole blocks go through the mode
// layer, an incomplete tail waits in the direction's carry for more input.
#ifndef ORV_OBJECT_STREAMING_H
#define ORV_OBJECT_STREAMING_H

#include <cstdint>

#include "shell/services/export.h"

namespace orv {

struct HostString;

// Nil when the call produces no string: the input only joined the held-back
// bytes, the direction has no prepared key or no constructor completed, or
// the host could not make the result (then nothing at all changed).
HostString* ORV_HOSTCALL Encrypt(void* object, HostString* data);
HostString* ORV_HOSTCALL Decrypt(void* object, HostString* data);

// The held-back bytes exactly as given, left held; nil when none are held.
HostString* ORV_HOSTCALL FinishEncrypt(void* object);
HostString* ORV_HOSTCALL FinishDecrypt(void* object);

int32_t ORV_HOSTCALL PaddingBlockSize(void* object);

}  // namespace orv

#endif  // ORV_OBJECT_STREAMING_H
