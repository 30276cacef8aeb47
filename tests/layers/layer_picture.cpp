/*
 * Reads a line-based subset of DOT into a map from each drawn folder to the folders its arrows
 * reach, then lists where that map and a LayerTable disagree. ParseLayerPicture collects nodes and
 * arrows apart and resolves ids to folders after the last line, so an arrow may stand before the
 * nodes it joins. Check the picture's error before calling ComparePicture: a failed parse carries
 * an empty map, which compares without any difference.
 */
#include "tests/layers/layer_picture.h"

#include <cctype>
#include <sstream>

namespace orv::layers {

namespace {

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool IsId(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

// The leading identifier of `text` (after blanks), up to the first
// character that cannot be in one.
std::string LeadingId(const std::string& text) {
  const std::string trimmed = Trim(text);
  size_t end = 0;
  while (end < trimmed.size() && IsId(trimmed.substr(end, 1))) ++end;
  return trimmed.substr(0, end);
}

}  // namespace

LayerPicture ParseLayerPicture(const std::string& dot) {
  std::map<std::string, std::string> folderOf;  // node id -> folder
  std::vector<std::pair<std::string, std::string>> edges;
  std::istringstream in(dot);
  std::string line;
  while (std::getline(in, line)) {
    // The arrow is tested before the bracket because an edge line can hold both, as in c -> o
    // [style=dashed];.
    const size_t arrow = line.find("->");
    const size_t bracket = line.find('[');
    if (arrow != std::string::npos) {
      const std::string from = Trim(line.substr(0, arrow));
      const std::string to = LeadingId(line.substr(arrow + 2));
      if (IsId(from) && IsId(to) && line.find("dashed") == std::string::npos) {
        edges.emplace_back(from, to);
      }
    } else if (bracket != std::string::npos && IsId(Trim(line.substr(0, bracket)))) {
      const std::string kLabel = "label=\"";
      const size_t label = line.find(kLabel, bracket);
      // A statement such as node [shape=box]; has an id and a bracket but no label, and declares
      // no folder.
      if (label == std::string::npos) continue;
      const size_t start = label + kLabel.size();
      // The line break in a label is a backslash and an n in the text, so cipher/\ncore is cut at
      // the backslash to cipher/.
      const size_t end = line.find_first_of("\\\"", start);
      folderOf[Trim(line.substr(0, bracket))] = line.substr(start, end - start);
    }
  }
  LayerPicture picture;
  // Gives a folder without arrows an empty entry, by which ComparePicture knows that it is drawn.
  for (const auto& [id, folder] : folderOf) picture.uses[folder];
  for (const auto& [from, to] : edges) {
    if (!folderOf.count(from) || !folderOf.count(to)) {
      return LayerPicture{{}, "an arrow " + from + " -> " + to + " joins an undeclared node"};
    }
    picture.uses[folderOf[from]].insert(folderOf[to]);
  }
  return picture;
}

std::vector<std::string> ComparePicture(const LayerPicture& picture, const LayerTable& table) {
  std::vector<std::string> differences;
  for (const auto& [folder, uses] : picture.uses) {
    const LayerRow* row = RowOf(table, folder);
    // RowOf matches by prefix, so a drawn object/x/ would find the row object/; the equality test
    // demands the row itself.
    if (!row || row->folder != folder) {
      differences.push_back("the picture draws " + folder + ", which is no row of the table");
      continue;
    }
    for (const std::string& used : uses) {
      if (!row->mayUse.count(used)) {
        differences.push_back("the picture has " + folder + " -> " + used + ", the table does not");
      }
    }
    for (const std::string& used : row->mayUse) {
      if (!uses.count(used) && picture.uses.count(used)) {
        differences.push_back("the table has " + folder + " -> " + used + ", the picture does not");
      }
    }
  }
  return differences;
}

}  // namespace orv::layers
