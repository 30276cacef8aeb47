#include "cli/file_identity.h"

namespace orv::cli {

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  if (a.exists && b.exists && a.volume == b.volume && a.index == b.index) return true;
  return !a.spot.empty() && a.spot == b.spot;
}

}  // namespace orv::cli
