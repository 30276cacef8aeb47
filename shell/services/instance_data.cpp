/*
 * Adds a host-written offset word, read through a bound pointer, to an object's address; until a
 * word is bound, the offset is 0.
 */
#include "shell/services/instance_data.h"

namespace orv {
namespace {

const int32_t* instanceDataOffset = nullptr;

}  // namespace

void BindInstanceDataOffset(const int32_t* offsetWord) { instanceDataOffset = offsetWord; }

void* InstanceData(void* object) {
  const int32_t offset = instanceDataOffset != nullptr ? *instanceDataOffset : 0;
  return static_cast<char*>(object) + offset;
}

}  // namespace orv
