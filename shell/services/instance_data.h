// Finding an object's instance data: the host writes into the registered class
// definition where inside each object that data begins. The registration
// hands over the address of that word, so this file knows nothing of the
// record around it nor of what the data holds.
#ifndef ORV_SHELL_INSTANCE_DATA_H
#define ORV_SHELL_INSTANCE_DATA_H

#include <cstdint>

namespace orv {

void BindInstanceDataOffset(const int32_t* offsetWord);

// The object's address plus the offset the host wrote, read at every call
// because the host writes it after registration.
void* InstanceData(void* object);

}  // namespace orv

#endif  // ORV_SHELL_INSTANCE_DATA_H
