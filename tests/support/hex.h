// Hex text and byte strings for the tests: reading vector fields and build
// settings, and printing results so that a failure shows the bytes.
#ifndef ORV_TESTS_SUPPORT_HEX_H
#define ORV_TESTS_SUPPORT_HEX_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv::test {

using Bytes = std::vector<uint8_t>;

// Two digits per byte, either case; odd lengths and other characters are
// refused: the result is empty and *ok false.
Bytes FromHex(const std::string& hex, bool* ok = nullptr);
// The same bytes as a byte string, as host strings carry them.
std::string TextFromHex(const std::string& hex);

// Capital digits, byte 0 first.
std::string ToHex(const uint8_t* data, size_t size);
std::string ToHex(const Bytes& bytes);
// A host string argument or result: its digits, or "nil".
std::string Hex(const std::optional<std::string>& text);

Bytes Reversed(Bytes bytes);
std::string Reversed(std::string bytes);

}  // namespace orv::test

#endif  // ORV_TESTS_SUPPORT_HEX_H
