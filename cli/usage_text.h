// The --help texts.
#ifndef ORV_CLI_USAGE_TEXT_H
#define ORV_CLI_USAGE_TEXT_H

#include "cli/options.h"

namespace orv::cli {

const char* UsageText(Command command);

}  // namespace orv::cli

#endif  // ORV_CLI_USAGE_TEXT_H
