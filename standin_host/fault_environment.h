// String faults for a test build of a program on the stand-in host, taken
// from the environment, so a test can make the host refuse a string inside
// a program it only starts (the tool's fault-injection build):
//   ORV_STANDIN_FAIL_STRING=call:N   the N-th REALBuildString call from now fails
//   ORV_STANDIN_FAIL_STRING=size:N   every call asking for N bytes fails
// Product builds never link this: nothing there reads the variable.
#ifndef ORV_HOST_FAULT_ENVIRONMENT_H
#define ORV_HOST_FAULT_ENVIRONMENT_H

#include <string>

#include "standin_host/standin_host.h"

namespace orv::standin {

// Empty when the variable is unset or applied; otherwise why it was not.
std::string ApplyStringFaultsFromEnvironment(PluginHost& host);

}  // namespace orv::standin

#endif  // ORV_HOST_FAULT_ENVIRONMENT_H
