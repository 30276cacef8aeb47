// The layers picture (docs/layers.dot) against the Layout table: its solid
// arrows must be exactly the table's "May use" entries among the folders it
// draws, so the picture cannot show a layering the check does not enforce.
#ifndef ORV_TESTS_LAYERS_LAYER_PICTURE_H
#define ORV_TESTS_LAYERS_LAYER_PICTURE_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/layers/layer_table.h"

namespace orv::layers {

struct LayerPicture {
  // Folder drawn (a node's label up to its first line break) -> the folders
  // its solid arrows point to. Dashed arrows are not includes.
  std::map<std::string, std::set<std::string>> uses;
  std::string error;  // empty when the picture was read
};

// Reads node statements `id [label="folder/\n..."` and edge statements
// `a -> b`, one per line, as docs/layers.dot writes them.
LayerPicture ParseLayerPicture(const std::string& dot);

// One line per difference between the picture and the table.
std::vector<std::string> ComparePicture(const LayerPicture& picture, const LayerTable& table);

}  // namespace orv::layers

#endif  // ORV_TESTS_LAYERS_LAYER_PICTURE_H
