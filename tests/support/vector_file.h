// Known-answer vector files: one vector per line as NAME=HEX fields,
// '#' comment lines (which cite the source), optional "[section]" lines.
// The parser is strict: an unknown field name, a repeated field, odd or
// non-hex digits or a missing required field fail the load, so a typo in a
// data file cannot silently drop a vector.
#ifndef ORV_TESTS_SUPPORT_VECTOR_FILE_H
#define ORV_TESTS_SUPPORT_VECTOR_FILE_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace orv::test {

using Bytes = std::vector<uint8_t>;

struct Vector {
  std::string where;  // "file:line [section]", for failure messages
  std::map<std::string, Bytes> fields;
  const Bytes& at(const std::string& name) const { return fields.at(name); }
  bool has(const std::string& name) const { return fields.count(name) != 0; }
};

struct VectorFile {
  std::vector<Vector> vectors;
  std::string error;  // empty when the whole file parsed
};

// Parses a file from the test data folder. `required` fields must be on every
// line; `optional` ones may be; anything else is an error.
VectorFile LoadVectorFile(const std::string& fileName, const std::set<std::string>& required,
                          const std::set<std::string>& optional = {});

Bytes FromHex(const std::string& hex, bool* ok = nullptr);
std::string ToHex(const uint8_t* data, size_t size);
inline std::string ToHex(const Bytes& b) { return ToHex(b.data(), b.size()); }
Bytes Reversed(Bytes b);

}  // namespace orv::test

#endif  // ORV_TESTS_SUPPORT_VECTOR_FILE_H
