// One file named twice among what a run reads and writes, under whatever
// spellings: refused before anything is read or written. An output over
// the key file or the IV file would destroy it and report success; the
// random IV's file as the output would lose the IV; an input that is also a
// stream the tool writes would be read back as it grows. The one pairing
// allowed is an input and an output file that replaces it whole (in place:
// the new file is made beside it and renamed over it once the input is
// read).
#ifndef ORV_CLI_SAME_FILE_CHECK_H
#define ORV_CLI_SAME_FILE_CHECK_H

#include <string>
#include <vector>

#include "cli/file_identity.h"

namespace orv::cli {

struct NamedFile {
  std::string role;  // for the message: the option, never its value
  FileIdentity identity;
  bool dataInput = false;      // the data read
  bool replacedWhole = false;  // an output file renamed into place
};

// Throws Failure(kExitUsage) naming the first two that are one file.
void RefuseSameFiles(const std::vector<NamedFile>& files);

}  // namespace orv::cli

#endif  // ORV_CLI_SAME_FILE_CHECK_H
