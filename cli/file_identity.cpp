/*
 * Matches two identities as the same existing file, or by the name they will take.
 */
#include "cli/file_identity.h"

namespace orv::cli {

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  const bool sameVolume = a.volume == b.volume || !a.volumeKnown || !b.volumeKnown;
  if (a.exists && b.exists && sameVolume && a.index == b.index) return true;
  // Two empty spots never match.
  return !a.spot.empty() && a.spot == b.spot;
}

}  // namespace orv::cli
