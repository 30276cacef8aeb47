#include "tests/support/vector_file.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#ifndef ORV_TEST_DATA_DIR
#error "ORV_TEST_DATA_DIR must name the test data folder"
#endif

namespace orv::test {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses one data line into `out`; returns an error text or "".
std::string ParseLine(const std::string& line, const std::set<std::string>& required,
                      const std::set<std::string>& optional, Vector* out) {
  std::istringstream words(line);
  std::string word;
  while (words >> word) {
    const size_t eq = word.find('=');
    if (eq == std::string::npos || eq == 0) return "field without NAME=: " + word;
    const std::string name = word.substr(0, eq);
    if (!required.count(name) && !optional.count(name)) return "unknown field " + name;
    if (out->fields.count(name)) return "repeated field " + name;
    bool ok = false;
    out->fields[name] = FromHex(word.substr(eq + 1), &ok);
    if (!ok) return "bad hex in " + name;
  }
  for (const std::string& name : required) {
    if (!out->fields.count(name)) return "missing field " + name;
  }
  return "";
}

}  // namespace

Bytes FromHex(const std::string& hex, bool* ok) {
  Bytes out;
  bool good = hex.size() % 2 == 0;
  for (size_t i = 0; good && i < hex.size(); i += 2) {
    const int hi = HexValue(hex[i]), lo = HexValue(hex[i + 1]);
    good = hi >= 0 && lo >= 0;
    if (good) out.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  if (ok) *ok = good;
  return good ? out : Bytes{};
}

std::string ToHex(const uint8_t* data, size_t size) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < size; ++i) {
    s += kDigits[data[i] >> 4];
    s += kDigits[data[i] & 15];
  }
  return s;
}

Bytes Reversed(Bytes b) {
  std::reverse(b.begin(), b.end());
  return b;
}

VectorFile LoadVectorFile(const std::string& fileName, const std::set<std::string>& required,
                          const std::set<std::string>& optional) {
  VectorFile file;
  const std::string path = std::string(ORV_TEST_DATA_DIR) + "/" + fileName;
  std::ifstream in(path);
  if (!in) {
    file.error = "cannot open " + path;
    return file;
  }
  std::string line, section;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      section = line;
      continue;
    }
    Vector v;
    v.where = fileName + ":" + std::to_string(number) + " " + section;
    const std::string error = ParseLine(line, required, optional, &v);
    if (!error.empty()) {
      file.error = v.where + ": " + error;
      file.vectors.clear();
      return file;
    }
    file.vectors.push_back(std::move(v));
  }
  if (file.vectors.empty()) file.error = path + " holds no vectors";
  return file;
}

}  // namespace orv::test
