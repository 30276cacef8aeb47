// `orvserpent info`: what the host sees when it loads the plug-in.
#ifndef ORV_CLI_INFO_REPORT_H
#define ORV_CLI_INFO_REPORT_H

#include <cstdio>
#include <string>

#include "standin_host/standin_host.h"

namespace orv::cli {

void PrintInfo(std::FILE* out, const std::string& pluginPath, standin::PluginHost& host);

}  // namespace orv::cli

#endif  // ORV_CLI_INFO_REPORT_H
