// Vector files: one vector per line as NAME=VALUE fields, '#' comment lines
// (which cite the source), optional "[section]" lines. Values are hex, or
// decimal for the fields a caller names as counters. The parser is strict:
// an unknown field name, a repeated field, odd or non-hex digits or a
// missing required field fail the load, so a typo in a data file cannot
// silently drop a vector.
//
// The published files lie outside the project, in ORV_VECTORS_DIR (a CMake
// cache variable); a test whose file is not there reports itself skipped.
#ifndef ORV_TESTS_SUPPORT_VECTOR_FILE_H
#define ORV_TESTS_SUPPORT_VECTOR_FILE_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/hex.h"

namespace orv::test {

struct Vector {
  std::string where;  // "file:line [section]", for failure messages
  std::map<std::string, Bytes> fields;
  std::map<std::string, long> counters;
  const Bytes& at(const std::string& name) const { return fields.at(name); }
  bool has(const std::string& name) const { return fields.count(name) != 0; }
  long counter(const std::string& name) const { return counters.at(name); }
};

struct VectorFields {
  std::set<std::string> required;  // hex, on every line
  std::set<std::string> optional;  // hex, on some lines
  std::set<std::string> counters;  // decimal, on every line
};

struct VectorFile {
  std::vector<Vector> vectors;
  bool missing = false;  // the file is not there: skip, naming ORV_VECTORS_DIR
  std::string error;     // empty when the whole file parsed
};

// Loads `relativePath` from ORV_VECTORS_DIR.
VectorFile LoadVectorFile(const std::string& relativePath, const VectorFields& fields);
// Loads `name` from the project's own tests/support/known_answers/, which is
// never missing: its absence is an error, not a skip.
VectorFile LoadOwnVectorFile(const std::string& name, const VectorFields& fields);

}  // namespace orv::test

#endif  // ORV_TESTS_SUPPORT_VECTOR_FILE_H
