// The record that registers the class Serpent with the host, and the rows of
// its method table. Field order is the host's; every address is pointer-sized
// and every other word a 32-bit integer, so one layout serves both widths.
#ifndef ORV_SHELL_CLASS_DEFINITION_H
#define ORV_SHELL_CLASS_DEFINITION_H

#include <cstddef>
#include <cstdint>

#include "shell/services/export.h"

namespace orv {

extern "C" {
typedef void(ORV_HOSTCALL* ObjectRoutine)(void* object);
}

struct MethodRow {
  const void* routine;
  const void* reserved;     // null in every row
  const char* declaration;  // host-language text, byte for byte
};

struct SerpentClassDefinition {
  int32_t version;
  const char* className;
  const char* superclassName;
  int32_t instanceDataSize;
  int32_t instanceDataOffset;  // written by the host before it calls any routine
  ObjectRoutine initializer;
  ObjectRoutine destructor;
  const void* properties;
  int32_t propertyCount;
  const MethodRow* methods;
  int32_t methodCount;
  const void* events;
  int32_t eventCount;
  const void* eventInstances;
  int32_t eventInstanceCount;
  const char* interfaces;
  const void* furtherTable;
  int32_t furtherCount;
};

static_assert(sizeof(void*) != 4 || sizeof(SerpentClassDefinition) == 18 * 4,
              "on the 32-bit target the class definition is 18 words");
static_assert(sizeof(void*) != 4 || sizeof(MethodRow) == 12,
              "on the 32-bit target a method row is 3 words");
// Word n of the host's record sits at byte 4 * (n - 1) on the 32-bit target.
static_assert(sizeof(void*) != 4 || (offsetof(SerpentClassDefinition, className) == 4 &&
                                     offsetof(SerpentClassDefinition, instanceDataSize) == 12 &&
                                     offsetof(SerpentClassDefinition, instanceDataOffset) == 16 &&
                                     offsetof(SerpentClassDefinition, initializer) == 20 &&
                                     offsetof(SerpentClassDefinition, methods) == 36 &&
                                     offsetof(SerpentClassDefinition, methodCount) == 40 &&
                                     offsetof(SerpentClassDefinition, interfaces) == 60 &&
                                     offsetof(SerpentClassDefinition, furtherCount) == 68),
              "on the 32-bit target each field of the class definition is at its word");
static_assert(sizeof(void*) != 4 ||
                  (offsetof(MethodRow, reserved) == 4 && offsetof(MethodRow, declaration) == 8),
              "on the 32-bit target a method row is routine, null word, declaration");

constexpr int32_t kClassDefinitionVersion = 5;
constexpr int32_t kSerpentMethodCount = 7;

// Fills the record and its method table; it lives in static storage, stays
// writable for the host and never moves.
SerpentClassDefinition* PrepareSerpentClassDefinition();

}  // namespace orv

#endif  // ORV_SHELL_CLASS_DEFINITION_H
