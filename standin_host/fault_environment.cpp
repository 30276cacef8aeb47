/*
 * Reads one environment variable and sets the string fault it describes on the given host, or
 * returns an error text when the value fits neither form.
 */
#include "standin_host/fault_environment.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace orv::standin {

namespace {

constexpr char kVariable[] = "ORV_STANDIN_FAIL_STRING";

// The digit test refuses spaces, signs and empty text before strtol could skip or accept them. The
// errno and INT32_MAX checks keep the callers' casts to int32_t from losing anything.
bool ParseCount(const char* text, long& count) {
  if (*text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  count = std::strtol(text, &end, 10);
  return errno == 0 && *end == '\0' && count <= INT32_MAX;
}

}  // namespace

std::string ApplyStringFaultsFromEnvironment(PluginHost& host) {
  const char* value = std::getenv(kVariable);
  if (value == nullptr) return {};
  long count = 0;
  if (std::strncmp(value, "call:", 5) == 0 && ParseCount(value + 5, count) && count >= 1) {
    host.failBuildStringCall(static_cast<int32_t>(count));
    return {};
  }
  if (std::strncmp(value, "size:", 5) == 0 && ParseCount(value + 5, count)) {
    host.failBuildStringsOfSize(static_cast<int32_t>(count));
    return {};
  }
  return std::string(kVariable) + " must be call:N (N >= 1) or size:N, not \"" + value + "\"";
}

}  // namespace orv::standin
