/*
 * Compares the named files pair by pair and throws at the first two with one identity, unless one
 * is the input the other replaces.
 */
#include "cli/same_file_check.h"

#include "cli/failure.h"

namespace orv::cli {

namespace {

// Tested both ways round, as either may come first in the list; two outputs replacing one file
// match neither way and are refused.
bool InPlace(const NamedFile& a, const NamedFile& b) {
  return (a.dataInput && b.replacedWhole) || (b.dataInput && a.replacedWhole);
}

}  // namespace

void RefuseSameFiles(const std::vector<NamedFile>& files) {
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Starting past i keeps a file from matching itself.
    for (std::size_t j = i + 1; j < files.size(); ++j) {
      const NamedFile& a = files[i];
      const NamedFile& b = files[j];
      if (!SameFile(a.identity, b.identity) || InPlace(a, b)) continue;
      throw Failure(kExitUsage, a.role + " and " + b.role +
                                    " are the same file: the run would destroy what it was "
                                    "given or read its own output; nothing was read or written");
    }
  }
}

}  // namespace orv::cli
