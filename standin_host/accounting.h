// What the host counted and every misuse it noticed. Misuse never stops the
// host: it is written down here for the caller to assert on.
#ifndef ORV_HOST_ACCOUNTING_H
#define ORV_HOST_ACCOUNTING_H

#include <cstdint>
#include <string>
#include <vector>

namespace orv::standin {

struct StringCounts {
  int64_t madeByHost = 0;           // arguments and strings made through the API
  int64_t madeByBuildString = 0;    // REALBuildString calls that returned a string
  int64_t buildStringCalls = 0;     // every REALBuildString call, failed or not
  int64_t buildStringFailures = 0;  // calls answered with null (injected or refused)
  int64_t unlockCalls = 0;          // REALUnlockString calls, valid or not
  int64_t lockCalls = 0;            // REALLockString calls (the plug-in should make none)
  int64_t referencesDropped = 0;    // successful releases, by host or plug-in
  int64_t live = 0;                 // strings whose count has not reached 0
  int64_t nilReleases = 0;          // REALUnlockString(null): tolerated, counted
  // Misuse; each occurrence also adds a line to Accounting::misuse.
  int64_t doubleReleases = 0;   // release of a string whose count is already 0
  int64_t foreignReleases = 0;  // release of a pointer the host never made
  int64_t overruns = 0;         // writes past a string's byte area
  int64_t badLengths = 0;       // length word outside the area, or length byte wrong
};

struct Accounting {
  StringCounts strings;
  std::vector<std::string> misuse;

  void ReportMisuse(std::string description) { misuse.push_back(std::move(description)); }
};

}  // namespace orv::standin

#endif  // ORV_HOST_ACCOUNTING_H
