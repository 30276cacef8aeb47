// The argument values of the Serpent class's constructors, as a host program
// passes them: Serpent(key, keyType, mode [, iv]). The class accepts any
// value (a mode other than CBC is ECB; a keyType above 2 prepares both keys,
// a negative one none); these are the ones that say what they mean. Written
// from the class's documented interface, like the rest of the stand-in host,
// not taken from the plug-in's headers: a drift on either side shows in the
// tests instead of cancelling out.
#ifndef ORV_STANDIN_HOST_SERPENT_CLASS_H
#define ORV_STANDIN_HOST_SERPENT_CLASS_H

#include <cstdint>

namespace orv::standin {

constexpr int32_t kModeEcb = 1;
constexpr int32_t kModeCbc = 2;

constexpr int32_t kKeyTypeEncrypt = 0;
constexpr int32_t kKeyTypeDecrypt = 1;
constexpr int32_t kKeyTypeBoth = 2;

}  // namespace orv::standin

#endif  // ORV_STANDIN_HOST_SERPENT_CLASS_H
