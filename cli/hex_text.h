// Keys and IVs as users write them: hexadecimal digits, either case, with
// white space (a trailing newline in a file, spaces between groups) ignored.
#ifndef ORV_CLI_HEX_TEXT_H
#define ORV_CLI_HEX_TEXT_H

#include <string>
#include <string_view>

#include "cli/secret_bytes.h"

namespace orv::cli {

// Decodes `text`; throws Failure(kExitUsage) naming `what` and the position
// of the first bad character, never the text itself.
SecretBytes DecodeHex(std::string_view text, const std::string& what);

std::string EncodeHex(std::string_view bytes);

}  // namespace orv::cli

#endif  // ORV_CLI_HEX_TEXT_H
