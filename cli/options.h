// The command line, parsed into plain records. Parsing checks the shape of
// the command line only; keys and files are read later (key_material.h).
#ifndef ORV_CLI_OPTIONS_H
#define ORV_CLI_OPTIONS_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/secret_bytes.h"

namespace orv::cli {

enum class Command { Help, Version, Encrypt, Decrypt, Info, Keygen };
enum class Mode { Ecb, Cbc };
enum class Padding { None, Pkcs7 };
enum class KeySource { Unset, File, Environment, Hex, BuiltIn };
enum class IvSource { Unset, File, Hex, BuiltIn, Random };

struct CipherOptions {
  std::optional<Mode> mode;
  KeySource keySource = KeySource::Unset;
  // Path, variable name or hex text: held as a secret whichever it is, since
  // the parser cannot keep them apart without copying.
  SecretBytes keyArgument;
  IvSource ivSource = IvSource::Unset;
  SecretBytes ivArgument;
  std::string ivOut;  // --iv-out: where a random IV is written, as hex
  std::optional<int32_t> keyType;
  Padding padding = Padding::Pkcs7;
  std::string input = "-";   // "-" is standard input
  std::string output = "-";  // "-" is standard output
  bool quiet = false;        // no progress bar, no warnings
  bool force = false;        // binary output to a terminal all the same
};

struct KeygenOptions {
  std::size_t bytes = 32;    // --bytes: 16, 24 or 32
  std::string output = "-";  // "-" is standard output
  bool force = false;        // to a terminal, or over an existing file
};

struct Options {
  Command command = Command::Help;
  bool help = false;                  // --help given for `command`
  std::optional<std::string> plugin;  // --plugin; never empty
  CipherOptions cipher;
  KeygenOptions keygen;
};

// The arguments after the program's name, as views of the command line: no
// copy of a key's text is made outside wiped storage. Throws
// Failure(kExitUsage) on anything it cannot make sense of.
Options ParseOptions(const std::vector<std::string_view>& arguments);

// Overwrites the values of the key-bearing options (--key-hex, --key-env,
// --key-file, --iv, --iv-file, glued to the option's name too) in the
// process's own command line (argv), where the process list shows them to
// every user.
void BlankSecretArguments(int argc, char** argv);

}  // namespace orv::cli

#endif  // ORV_CLI_OPTIONS_H
