// Calling a plug-in routine through the exact C type its declaration
// implies, so arguments land where the routine looks for them on any ABI.
#ifndef ORV_HOST_ROUTINE_CALL_H
#define ORV_HOST_ROUTINE_CALL_H

#include <cstdint>

#include "standin_host/declaration.h"
#include "standin_host/host_abi.h"

namespace orv::standin {

struct RawValue {
  HostString* string = nullptr;
  int32_t integer = 0;
};

// `arguments` holds one value per parameter of `signature` (at most
// kMaxParameters); the field matching each parameter's kind is used. The
// result's field matching the signature's result is set.
RawValue CallRoutine(RoutineAddress routine, void* object, const Signature& signature,
                     const RawValue* arguments);

}  // namespace orv::standin

#endif  // ORV_HOST_ROUTINE_CALL_H
