/*
 * Turns the Layout table in a README's text into LayerRows and finds the row that owns a path.
 * ParseLayerTable gets the raw lines from LayoutTableLines, locates its two columns by title and
 * fills the rows in a first pass. A second pass checks the May use names against the finished
 * rows, so a row may name one that stands further down. A failure returns no rows and the reason
 * in error. RowOf returns a pointer into the table's own vector, so the table must outlive it.
 */
#include "tests/layers/layer_table.h"

#include <algorithm>
#include <sstream>

namespace orv::layers {
namespace {

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// "| a | b |" -> {"a", "b"}
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  std::istringstream in(Trim(line));
  std::getline(in, cell, '|');  // before the leading bar
  while (std::getline(in, cell, '|')) cells.push_back(Trim(cell));
  if (!cells.empty() && cells.back().empty()) cells.pop_back();  // after the closing bar
  return cells;
}

// Every `...` span of a cell that names a folder (ends in '/').
std::vector<std::string> FolderNames(const std::string& cell) {
  std::vector<std::string> names;
  size_t open = cell.find('`');
  while (open != std::string::npos) {
    const size_t close = cell.find('`', open + 1);
    if (close == std::string::npos) break;
    const std::string name = cell.substr(open + 1, close - open - 1);
    // Other code spans, such as a file name in backticks, lack the closing slash and are skipped.
    if (!name.empty() && name.back() == '/') names.push_back(name);
    // The search resumes behind the closing backtick, which would otherwise be taken as the
    // opening of the next span.
    open = cell.find('`', close + 1);
  }
  return names;
}

int ColumnOf(const std::vector<std::string>& header, const std::string& title) {
  for (size_t i = 0; i < header.size(); ++i) {
    if (header[i] == title) return static_cast<int>(i);
  }
  return -1;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The table's lines: from its header to the last line starting with '|'.
std::vector<std::string> LayoutTableLines(const std::string& readme) {
  std::istringstream in(readme);
  std::string line;
  bool inSection = false;
  std::vector<std::string> lines;
  while (std::getline(in, line)) {
    if (StartsWith(line, "## ")) {
      if (!lines.empty()) break;
      // A deeper heading such as ### does not match the prefix "## " and so leaves the section
      // open.
      inSection = Trim(line) == "## Layout";
      continue;
    }
    if (!inSection) continue;
    if (StartsWith(Trim(line), "|")) {
      lines.push_back(line);
    } else if (!lines.empty()) {
      break;
    }
  }
  return lines;
}

LayerTable Failed(const std::string& why) { return LayerTable{{}, why}; }

}  // namespace

LayerTable ParseLayerTable(const std::string& readme) {
  const std::vector<std::string> lines = LayoutTableLines(readme);
  // The least that counts is a header, a separator and one row.
  if (lines.size() < 3) return Failed("no table under \"## Layout\"");
  const std::vector<std::string> header = Cells(lines[0]);
  const int folderColumn = ColumnOf(header, "Folder");
  const int mayUseColumn = ColumnOf(header, "May use");
  if (folderColumn < 0 || mayUseColumn < 0) {
    return Failed("the Layout table lacks a \"Folder\" or a \"May use\" column");
  }
  LayerTable table;
  std::vector<std::vector<std::string>> named;
  for (size_t i = 2; i < lines.size(); ++i) {  // lines[1] is the separator
    const std::vector<std::string> cells = Cells(lines[i]);
    // Testing the larger of the two indexes keeps both cell accesses below in range.
    if (static_cast<int>(cells.size()) <= std::max(folderColumn, mayUseColumn)) {
      return Failed("a Layout row has too few cells: " + lines[i]);
    }
    const std::vector<std::string> folder = FolderNames(cells[folderColumn]);
    if (folder.empty()) return Failed("a Layout row names no folder: " + lines[i]);
    const std::string& mayUse = cells[mayUseColumn];
    LayerRow row;
    row.folder = folder.front();
    row.unrestricted = StartsWith(mayUse, "any");
    // Grows in step with table.rows, so index i means the same row in both during the second pass.
    named.push_back(FolderNames(mayUse));
    table.rows.push_back(row);
  }
  for (size_t i = 0; i < table.rows.size(); ++i) {
    for (const std::string& name : named[i]) {
      bool isRow = false;
      for (const LayerRow& row : table.rows) isRow = isRow || row.folder == name;
      if (!isRow) {
        return Failed(table.rows[i].folder + " may use " + name + ", which is no row of the table");
      }
      table.rows[i].mayUse.insert(name);
    }
  }
  return table;
}

const LayerRow* RowOf(const LayerTable& table, const std::string& path) {
  const LayerRow* best = nullptr;
  for (const LayerRow& row : table.rows) {
    // With rows shell/ and shell/services/, the path shell/services/s.cpp goes to the longer one.
    // The closing slash in the folder keeps object/ from matching objects/a.cpp.
    if (StartsWith(path, row.folder) && (!best || row.folder.size() > best->folder.size())) {
      best = &row;
    }
  }
  return best;
}

}  // namespace orv::layers
