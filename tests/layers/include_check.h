// Every #include of the tree's C++ files against the Layout table: a file
// may include its own folder's headers and those of the folders its row may
// use. Quoted includes must name their folder from the root, as the tree
// does everywhere, so that no include escapes the check by a relative path.
#ifndef ORV_TESTS_LAYERS_INCLUDE_CHECK_H
#define ORV_TESTS_LAYERS_INCLUDE_CHECK_H

#include <filesystem>
#include <string>
#include <vector>

#include "tests/layers/layer_table.h"

namespace orv::layers {

// One line per finding, "path:line: what", paths relative to the root. A C++
// file in no row's folder is a finding too. Build trees (folders holding a
// CMakeCache.txt), the top-level build folders and .git are not read.
std::vector<std::string> CheckIncludes(const std::filesystem::path& root, const LayerTable& table);

}  // namespace orv::layers

#endif  // ORV_TESTS_LAYERS_INCLUDE_CHECK_H
