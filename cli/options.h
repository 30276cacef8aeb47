// The command line, parsed into plain records. Parsing checks the shape of
// the command line only; keys and files are read later (key_material.h).
#ifndef ORV_CLI_OPTIONS_H
#define ORV_CLI_OPTIONS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv::cli {

enum class Command { Help, Version, Encrypt, Decrypt, Info };
enum class Mode { Ecb, Cbc };
enum class Padding { None, Pkcs7 };
enum class KeySource { Unset, File, Environment, Hex, BuiltIn };
enum class IvSource { Unset, File, Hex, BuiltIn };

struct CipherOptions {
  std::optional<Mode> mode;
  KeySource keySource = KeySource::Unset;
  std::string keyArgument;  // path, variable name or hex text
  IvSource ivSource = IvSource::Unset;
  std::string ivArgument;
  std::optional<int32_t> keyType;
  Padding padding = Padding::Pkcs7;
  std::string input = "-";   // "-" is standard input
  std::string output = "-";  // "-" is standard output
  bool quiet = false;        // no progress bar, no warnings
  bool force = false;        // binary output to a terminal all the same
};

struct Options {
  Command command = Command::Help;
  bool help = false;   // --help given for `command`
  std::string plugin;  // --plugin, empty when not given
  CipherOptions cipher;
};

// Throws Failure(kExitUsage) on anything it cannot make sense of.
Options ParseOptions(const std::vector<std::string>& arguments);

}  // namespace orv::cli

#endif  // ORV_CLI_OPTIONS_H
