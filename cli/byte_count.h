// Sizes in messages: "1 byte", "0 bytes", "17 bytes".
#ifndef ORV_CLI_BYTE_COUNT_H
#define ORV_CLI_BYTE_COUNT_H

#include <cstdint>
#include <string>

namespace orv::cli {

inline std::string ByteCount(uint64_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

}  // namespace orv::cli

#endif  // ORV_CLI_BYTE_COUNT_H
