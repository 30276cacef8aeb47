// The host's own declarations of the records that cross the host/plug-in
// boundary. They are written from the ABI alone and never shared with the
// plug-in's sources, so a layout mistake on either side shows up as a failing
// test instead of cancelling out.
#ifndef ORV_HOST_HOST_ABI_H
#define ORV_HOST_HOST_ABI_H

#include <cstddef>
#include <cstdint>

namespace orv::standin {

// A reference-counted string record. The plug-in touches only `storage` and
// `length`; the two open words are the host's bookkeeping.
struct HostString {
  int32_t referenceCount;
  unsigned char* storage;  // byte 0: low 8 bits of the length; bytes follow
  int32_t hostWord;        // left open by the ABI: unused here
  int32_t length;
};

// The one function-pointer type every other one converts to and from without
// a cast-function-type warning; routines are called only through their real
// type (see routine_call.h).
using RoutineAddress = void (*)();
using ObjectRoutine = void (*)(void* object);

struct MethodRow {
  RoutineAddress routine;
  void* secondWord;  // null in every row the plug-in registers
  const char* declaration;
};

// 18 words, in ABI order.
struct ClassDefinition {
  int32_t version;
  const char* name;
  const char* superclassName;
  int32_t instanceDataSize;
  int32_t instanceDataOffset;  // written by the host before any routine runs
  ObjectRoutine initializer;
  ObjectRoutine destructor;
  void* properties;
  int32_t propertyCount;
  MethodRow* methods;
  int32_t methodCount;
  void* events;
  int32_t eventCount;
  void* eventInstances;
  int32_t eventInstanceCount;
  const char* interfaces;
  void* furtherTable;
  int32_t furtherCount;
};

using ResolverFunction = void* (*)(const char* entryName);
using PluginMainFunction = void (*)(ResolverFunction resolver);

// Where the plug-in expects the fields: every address pointer-sized, every
// other word 32 bits, natural alignment. On the 32-bit target word n sits at
// byte 4 * (n - 1).
constexpr bool kWords32 = sizeof(void*) == 4;
static_assert(offsetof(HostString, storage) == (kWords32 ? 4 : 8));
static_assert(offsetof(HostString, length) == (kWords32 ? 12 : 20));
static_assert(sizeof(HostString) == (kWords32 ? 16 : 24));
static_assert(offsetof(MethodRow, declaration) == (kWords32 ? 8 : 16));
static_assert(offsetof(ClassDefinition, instanceDataOffset) == (kWords32 ? 16 : 28));
static_assert(offsetof(ClassDefinition, methods) == (kWords32 ? 36 : 64));
static_assert(offsetof(ClassDefinition, methodCount) == (kWords32 ? 40 : 72));
static_assert(offsetof(ClassDefinition, interfaces) == (kWords32 ? 60 : 112));
static_assert(sizeof(ClassDefinition) == (kWords32 ? 72 : 136));

}  // namespace orv::standin

#endif  // ORV_HOST_HOST_ABI_H
