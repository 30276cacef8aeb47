// PKCS#7 padding to 16-byte blocks, done by the tool: the class pads nothing.
#ifndef ORV_CLI_PKCS7_H
#define ORV_CLI_PKCS7_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv::cli {

// The bytes that complete a message of `length` bytes: 1 to 16 bytes, each
// holding the count.
std::string Pkcs7Padding(uint64_t length);

// How many bytes of the final plaintext block are padding, or nullopt when
// the block does not end in a valid padding.
std::optional<std::size_t> Pkcs7PaddingLength(std::string_view lastBlock);

}  // namespace orv::cli

#endif  // ORV_CLI_PKCS7_H
