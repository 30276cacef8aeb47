/*
 * Turns a text file of test vectors into a VectorFile. Both loaders join a folder fixed at compile
 * time with the caller's name, open the file and pass the stream to ParseVectorFile, which gives
 * each data line to ParseLine to fill one Vector. Errors travel back as text, not exceptions, and
 * the first one ends the load and empties the list, so a caller gets the whole file or nothing.
 */
#include "tests/support/vector_file.h"

#include <cctype>
#include <fstream>
#include <sstream>

#ifndef ORV_VECTORS_DIR
#error "ORV_VECTORS_DIR must name the folder of the published vector files"
#endif
#ifndef ORV_OWN_VECTORS_DIR
#error "ORV_OWN_VECTORS_DIR must name the project's tests/support/known_answers"
#endif

namespace orv::test {
namespace {

bool ParseCounter(const std::string& digits, long* value) {
  // Nine digits at most keep the value inside a 32-bit long, as on Windows: 999999999 is below
  // 2147483647.
  if (digits.empty() || digits.size() > 9) return false;
  *value = 0;
  for (char c : digits) {
    // The cast matters because isdigit is undefined for a negative char, which a non-ASCII byte
    // can be.
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    *value = 10 * *value + (c - '0');
  }
  return true;
}

// Parses one data line into `out`; returns an error text or "".
std::string ParseLine(const std::string& line, const VectorFields& fields, Vector* out) {
  std::istringstream words(line);
  std::string word;
  while (words >> word) {
    const size_t eq = word.find('=');
    if (eq == std::string::npos || eq == 0) return "field without NAME=: " + word;
    const std::string name = word.substr(0, eq);
    const std::string value = word.substr(eq + 1);
    // Must run before the lines below, whose operator[] would overwrite the earlier value without
    // notice.
    if (out->fields.count(name) || out->counters.count(name)) return "repeated field " + name;
    if (fields.counters.count(name)) {
      if (!ParseCounter(value, &out->counters[name])) return "bad number in " + name;
      continue;
    }
    if (!fields.required.count(name) && !fields.optional.count(name)) {
      return "unknown field " + name;
    }
    bool ok = false;
    out->fields[name] = FromHex(value, &ok);
    if (!ok) return "bad hex in " + name;
  }
  for (const std::string& name : fields.required) {
    if (!out->fields.count(name)) return "missing field " + name;
  }
  for (const std::string& name : fields.counters) {
    if (!out->counters.count(name)) return "missing field " + name;
  }
  return "";
}

// `shownPath` names the file in `where` and in messages.
VectorFile ParseVectorFile(std::istream& in, const std::string& path, const std::string& shownPath,
                           const VectorFields& fields) {
  VectorFile file;
  std::string line, section;
  // Comments and blank lines count too, so the number matches what an editor shows.
  for (int number = 1; std::getline(in, line); ++number) {
    // getline removes only the newline; a file with Windows line ends would keep the carriage
    // return in its last value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      section = line;
      continue;
    }
    Vector v;
    v.where = shownPath + ":" + std::to_string(number) + " " + section;
    const std::string error = ParseLine(line, fields, &v);
    if (!error.empty()) {
      file.error = v.where + ": " + error;
      file.vectors.clear();
      return file;
    }
    file.vectors.push_back(std::move(v));
  }
  // An empty result is an error, so a test looping over the vectors cannot pass without checking
  // anything.
  if (file.vectors.empty()) file.error = path + " holds no vectors";
  return file;
}

}  // namespace

VectorFile LoadVectorFile(const std::string& relativePath, const VectorFields& fields) {
  const std::string path = std::string(ORV_VECTORS_DIR) + "/" + relativePath;
  std::ifstream in(path);
  if (!in) {
    VectorFile file;
    file.missing = true;
    file.error = "no " + path + ": set the CMake cache variable ORV_VECTORS_DIR to the folder " +
                 "of the published vector files";
    return file;
  }
  return ParseVectorFile(in, path, relativePath, fields);
}

VectorFile LoadOwnVectorFile(const std::string& name, const VectorFields& fields) {
  const std::string path = std::string(ORV_OWN_VECTORS_DIR) + "/" + name;
  std::ifstream in(path);
  if (!in) {
    VectorFile file;
    file.error = "no " + path + ": the project's own known answers are missing";
    return file;
  }
  return ParseVectorFile(in, path, "known_answers/" + name, fields);
}

}  // namespace orv::test
