// The README's Layout table as data: each folder and the folders its code
// may include. The table is the one statement of the layering, so the check
// reads it rather than a copy that could drift from it.
#ifndef ORV_TESTS_LAYERS_LAYER_TABLE_H
#define ORV_TESTS_LAYERS_LAYER_TABLE_H

#include <set>
#include <string>
#include <vector>

namespace orv::layers {

struct LayerRow {
  std::string folder;            // e.g. "shell/services/", always ending in '/'
  std::set<std::string> mayUse;  // folders of other rows
  bool unrestricted = false;     // "any ..." in the May use column
};

struct LayerTable {
  std::vector<LayerRow> rows;
  std::string error;  // empty when the table was read
};

// Reads the first table under the "## Layout" heading of a README's text:
// the Folder column's first `folder/` names the row, the May use column's
// `folder/` names are what it may include ("nothing" or no name: none;
// a cell starting with "any": no restriction). A named folder that is no
// row of the table is an error, so the document cannot name what the tree
// lacks.
LayerTable ParseLayerTable(const std::string& readme);

// The row that holds a path relative to the root (longest folder prefix),
// or nullptr.
const LayerRow* RowOf(const LayerTable& table, const std::string& path);

}  // namespace orv::layers

#endif  // ORV_TESTS_LAYERS_LAYER_TABLE_H
