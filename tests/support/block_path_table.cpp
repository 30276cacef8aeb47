#include "tests/support/block_path_table.h"

#include <fstream>
#include <sstream>

namespace orv::test {
namespace {

std::vector<std::string> Items(const std::string& text) {
  std::vector<std::string> items;
  if (text == "-") return items;
  std::istringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) items.push_back(item);
  return items;
}

bool Kernels(const std::string& text, std::vector<TableKernel>* kernels) {
  for (const std::string& item : Items(text)) {
    const size_t colon = item.find(':');
    if (colon == std::string::npos || colon + 1 == item.size()) return false;
    const std::string blocks = item.substr(colon + 1);
    if (blocks.find_first_not_of("0123456789") != std::string::npos) return false;
    kernels->push_back({item.substr(0, colon), std::stoul(blocks)});
  }
  return true;
}

bool HasItem(const std::vector<std::string>& items, const std::string& wanted) {
  for (const std::string& item : items) {
    if (item == wanted) return true;
  }
  return false;
}

}  // namespace

bool ReadBlockPathRows(const std::string& build, std::vector<BlockPathRow>* rows,
                       std::string* error) {
  std::ifstream table(ORV_BLOCK_PATH_TABLE);
  if (!table) {
    *error = std::string("cannot read ") + ORV_BLOCK_PATH_TABLE;
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(table, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream fields(line);
    std::string name, builds, needs, encrypt, decrypt, extra;
    if (!(fields >> name) || name[0] == '#') continue;
    BlockPathRow row{name, {}, {}, {}};
    if (!(fields >> builds >> needs >> encrypt >> decrypt) || (fields >> extra) ||
        !Kernels(encrypt, &row.encrypt) || !Kernels(decrypt, &row.decrypt)) {
      *error = "line " + std::to_string(number) + " does not parse: " + line;
      return false;
    }
    row.needs = Items(needs);
    if (HasItem(Items(builds), build)) rows->push_back(row);
  }
  return true;
}

}  // namespace orv::test
