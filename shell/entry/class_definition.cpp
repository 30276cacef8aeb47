/*
 * Builds the class record and the seven-row method table it points to, both in static storage.
 * PrepareSerpentClassDefinition fills the table first, then rewrites the record around it and
 * returns its address for registration. Repeated calls return the same address and carry the
 * instance-data offset over.
 */
#include "shell/entry/class_definition.h"

#include "object/serpent_data.h"
#include "object/serpent_object.h"
#include "object/streaming.h"

namespace orv {
namespace {

// Both tables are filled at start-up rather than by static initialisers, so
// loading the library runs none of its code.
SerpentClassDefinition serpentClass;
MethodRow serpentMethods[kSerpentMethodCount];

template <typename Routine>
const void* RoutineAddress(Routine routine) {
  // C++ supports function-to-object pointer casts only conditionally; this relies on a platform
  // where both kinds share one representation.
  return reinterpret_cast<const void*>(routine);
}

void FillMethodTable() {
  // The cast drops each routine's signature, so the compiler cannot check it against the
  // declaration text beside it: change both together.
  const MethodRow rows[kSerpentMethodCount] = {
      {RoutineAddress(&ConstructSerpent), nullptr,
       "Serpent(key as String,keyType as Integer,mode as Integer)"},
      {RoutineAddress(&ConstructSerpentWithIv), nullptr,
       "Serpent(key as String,keyType as Integer,mode as Integer,iv as String)"},
      {RoutineAddress(&Encrypt), nullptr, "Encrypt(data as String) as String"},
      {RoutineAddress(&Decrypt), nullptr, "Decrypt(data as String) as String"},
      {RoutineAddress(&FinishEncrypt), nullptr, "FinishEncrypt() as String"},
      {RoutineAddress(&FinishDecrypt), nullptr, "FinishDecrypt() as String"},
      {RoutineAddress(&PaddingBlockSize), nullptr, "PaddingBlockSize() as Integer"},
  };
  for (int32_t i = 0; i < kSerpentMethodCount; ++i) serpentMethods[i] = rows[i];
}

}  // namespace

SerpentClassDefinition* PrepareSerpentClassDefinition() {
  FillMethodTable();
  // Word 5 is the host's to write; a second start-up must not reset it.
  const int32_t offset = serpentClass.instanceDataOffset;
  // Fields not assigned below, such as properties and events, become null with a count of 0.
  serpentClass = SerpentClassDefinition{};
  serpentClass.version = kClassDefinitionVersion;
  serpentClass.className = "Serpent";
  serpentClass.instanceDataSize = static_cast<int32_t>(sizeof(SerpentData));
  serpentClass.instanceDataOffset = offset;
  serpentClass.initializer = &InitializeObject;
  serpentClass.destructor = &DestroyObject;
  serpentClass.methods = serpentMethods;
  serpentClass.methodCount = kSerpentMethodCount;
  serpentClass.interfaces = "IEncryptionAlgorithm";
  return &serpentClass;
}

}  // namespace orv
