/*
 * Walks a source tree, takes the include lines out of its C++ files and judges each against the
 * rows of a LayerTable. CheckIncludes drives the work: CppFiles yields sorted paths relative to
 * the root, RowOf picks the row that owns a file, IncludesOf scans that file line by line, and
 * Judge turns one include into a message or an empty string. Rows are matched on the relative
 * path, while the file is opened through the root joined with it. The scan is textual and runs no
 * preprocessor, so an include inside an inactive #if block counts too.
 */
#include "tests/layers/include_check.h"

#include <algorithm>
#include <fstream>
#include <set>

namespace orv::layers {
namespace {

namespace fs = std::filesystem;

bool IsCppFile(const fs::path& path) {
  static const std::set<std::string> kExtensions = {".cpp", ".cc", ".h", ".hpp", ".inc"};
  return kExtensions.count(path.extension().string()) > 0;
}

bool IsSkippedFolder(const fs::path& folder, const fs::path& root) {
  const std::string name = folder.filename().string();
  if (name == ".git") return true;
  // The name test applies directly under the root, so a source folder such as object/build is
  // still walked. rfind at position 0 acts as a prefix test.
  if (folder.parent_path() == root && (name == "build" || name.rfind("build-", 0) == 0)) {
    return true;
  }
  return fs::exists(folder / "CMakeCache.txt");
}

std::vector<fs::path> CppFiles(const fs::path& root) {
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->is_directory() && IsSkippedFolder(it->path(), root)) {
      // Stops the descent into this folder; the walk goes on with its siblings.
      it.disable_recursion_pending();
    } else if (it->is_regular_file() && IsCppFile(it->path())) {
      files.push_back(it->path().lexically_relative(root));
    }
  }
  // Directory iteration has no specified order, so the sort is what keeps the findings in a stable
  // order.
  std::sort(files.begin(), files.end());
  return files;
}

std::string Join(const std::set<std::string>& folders) {
  if (folders.empty()) return "nothing else";
  std::string joined;
  for (const std::string& folder : folders) joined += (joined.empty() ? "" : ", ") + folder;
  return joined;
}

struct Include {
  int line;
  bool quoted;
  std::string target;
};

// What follows `word` after optional blanks at `at`, or npos.
size_t After(const std::string& text, size_t at, const std::string& word) {
  at = text.find_first_not_of(" \t", at);
  // compare clips at the end of the text, so a line shorter than the word is a mismatch and does
  // not throw.
  if (at == std::string::npos || text.compare(at, word.size(), word) != 0) return std::string::npos;
  return at + word.size();
}

// `  #  include "x/y.h"` or `#include <x/y.h>`; false for any other line.
bool ParseInclude(const std::string& text, bool& quoted, std::string& target) {
  size_t at = After(text, 0, "#");
  if (at != std::string::npos) at = After(text, at, "include");
  if (at != std::string::npos) at = text.find_first_not_of(" \t", at);
  // An include through a macro, such as #include HEADER, has neither delimiter and is passed over.
  if (at == std::string::npos || (text[at] != '"' && text[at] != '<')) return false;
  quoted = text[at] == '"';
  const size_t close = text.find(quoted ? '"' : '>', at + 1);
  if (close == std::string::npos) return false;
  target = text.substr(at + 1, close - at - 1);
  return true;
}

std::vector<Include> IncludesOf(const fs::path& file) {
  std::vector<Include> includes;
  std::ifstream in(file);
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    Include include{line, false, {}};
    if (ParseInclude(text, include.quoted, include.target)) includes.push_back(include);
  }
  return includes;
}

// The finding for one include of a file in `row`, or "".
std::string Judge(const LayerTable& table, const LayerRow& row, const Include& include) {
  const LayerRow* target = RowOf(table, include.target);
  if (!target) {
    // An angle include outside the project's folders is a system header.
    if (!include.quoted) return "";
    return "includes \"" + include.target + "\", which names no folder of the Layout table";
  }
  // The own-folder test compares addresses, so row and target must point into the same table's
  // rows, as they do when called from CheckIncludes.
  if (row.unrestricted || target == &row || row.mayUse.count(target->folder)) return "";
  return "includes \"" + include.target + "\" of " + target->folder + ", but " + row.folder +
         " may use " + Join(row.mayUse);
}

}  // namespace

std::vector<std::string> CheckIncludes(const fs::path& root, const LayerTable& table) {
  std::vector<std::string> findings;
  for (const fs::path& file : CppFiles(root)) {
    const std::string path = file.generic_string();
    const LayerRow* row = RowOf(table, path);
    if (!row) {
      findings.push_back(path + ": lies in no folder of the Layout table");
      continue;
    }
    for (const Include& include : IncludesOf(root / file)) {
      const std::string finding = Judge(table, *row, include);
      if (!finding.empty())
        findings.push_back(path + ":" + std::to_string(include.line) + ": " + finding);
    }
  }
  return findings;
}

}  // namespace orv::layers
