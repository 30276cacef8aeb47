// Splitting a path into its folder and last name, as text, with the
// system's separators ('/', and '\' on Windows).
#ifndef ORV_CLI_PATH_TEXT_H
#define ORV_CLI_PATH_TEXT_H

#include <string>

namespace orv::cli {

// The folder part with its trailing separator; empty for a bare name.
std::string DirectoryOf(const std::string& path);
// What follows the last separator: the whole path for a bare name.
std::string BaseNameOf(const std::string& path);

}  // namespace orv::cli

#endif  // ORV_CLI_PATH_TEXT_H
