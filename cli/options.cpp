/*
 * Turns the words of the command line into an Options record and throws Failure with the usage
 * status at the first thing it refuses. ParseOptions strips any leading --plugin, reads the
 * command word, then offers each later word to the options of that command. The cipher options are
 * checked against each other only after the last word, so their order on the line does not matter.
 * The loop and Walker share one optional inline value, the text after '=', which an option that
 * wants a value empties. BlankSecretArguments goes over argv on its own and belongs after parsing,
 * since the parser reads views of that same memory.
 */
#include "cli/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "cli/failure.h"
#include "standin_host/serpent_class.h"

namespace orv::cli {

namespace {

// The options whose value is, or may be, a key or an IV: a path or a
// variable's name given there may be the key itself, pasted in the wrong
// place. Longest first, so that --iv-file is not taken for --iv.
constexpr const char* kSecretOptions[] = {"--key-file", "--key-hex", "--key-env", "--iv-file",
                                          "--iv"};
constexpr const char kIvOut[] = "--iv-out";

// Being noreturn, it lets the parse functions below end on a refusal without a return value.
[[noreturn]] void Refuse(const std::string& message) {
  throw Failure(kExitUsage, message + " (see --help)");
}

// The key-bearing option a word carries a value in (--key-hex=K, or glued
// to its name: --key-hexK); nullptr for the option alone, or any other word.
const char* SecretOptionWithValue(std::string_view word) {
  // Only the part before '=' is matched, so an option's name inside another option's value does
  // not count. Without an '=', find gives npos and the name is the whole word.
  const std::string_view name = word.substr(0, word.find('='));
  // --iv-out begins with --iv but names an output file; without this test "--iv-out" would be read
  // as --iv with "-out" glued to it.
  if (name.substr(0, sizeof kIvOut - 1) == kIvOut) return nullptr;
  for (const char* option : kSecretOptions) {
    if (name.substr(0, std::strlen(option)) != option) continue;
    // The first match decides, even when the answer is nullptr. "--key-hexK" has a name longer
    // than the option, "--key-hex=K" has a name shorter than the word, and a bare "--key-hex" has
    // neither. A bare "--iv-file" must stop here too: going on to --iv would make "-file" look
    // like a glued value.
    return name.size() > std::strlen(option) || name.size() < word.size() ? option : nullptr;
  }
  return nullptr;
}

// A word for a message: never what follows a key-bearing option's name.
std::string Shown(std::string_view word) {
  const char* glued = SecretOptionWithValue(word);
  if (glued == nullptr) return "'" + std::string(word) + "'";
  return "'" + std::string(glued) +
         "' with something glued to it (not shown; give its value after a space or '=')";
}

Command ParseCommand(std::string_view word) {
  if (word == "encrypt") return Command::Encrypt;
  if (word == "decrypt") return Command::Decrypt;
  if (word == "info") return Command::Info;
  if (word == "keygen") return Command::Keygen;
  if (word == "help" || word == "--help" || word == "-h") return Command::Help;
  if (word == "version" || word == "--version") return Command::Version;
  // Not echoed: a key pasted in the wrong place may be the first word.
  Refuse(
      "unknown command: the first word must be keygen, encrypt, decrypt, info, help or "
      "version");
}

Mode ParseMode(std::string_view value) {
  if (value == "ecb") return Mode::Ecb;
  if (value == "cbc") return Mode::Cbc;
  Refuse("--mode must be ecb or cbc");
}

Padding ParsePadding(std::string_view value) {
  if (value == "none") return Padding::None;
  if (value == "pkcs7") return Padding::Pkcs7;
  Refuse("--padding must be none or pkcs7");
}

int32_t ParseKeyType(std::string_view given) {
  // strtol needs a terminated string, which a view does not promise.
  const std::string value(given);
  // strtol sets errno on overflow but does not clear it on success, so an old error would refuse a
  // good number.
  errno = 0;
  char* end = nullptr;
  const long number = std::strtol(value.c_str(), &end, 10);
  // The class takes any integer, but only these three are documented; the
  // others would prepare one key or both by accident of its implementation.
  if (value.empty() || *end != '\0' || errno != 0 || number < standin::kKeyTypeEncrypt ||
      number > standin::kKeyTypeBoth) {
    // The empty text needs its own test: strtol returns 0 for it with end at the terminator, which
    // would pass as key type 0. "1x" fails because end stops at the x.
    Refuse("--key-type must be 0 (encryption key), 1 (decryption key) or 2 (both)");
  }
  return static_cast<int32_t>(number);
}

void SetKey(CipherOptions& cipher, KeySource source, std::string_view argument) {
  // Unset doubles as the "not given yet" mark, so a second key option is refused even if it
  // repeats the first. The other settings, such as --mode, simply take the last value given.
  if (cipher.keySource != KeySource::Unset) {
    Refuse("give the key one way only: --key-file, --key-env, --key-hex or --default-key");
  }
  cipher.keySource = source;
  cipher.keyArgument = SecretBytes(argument);
}

void SetIv(CipherOptions& cipher, IvSource source, std::string_view argument) {
  if (cipher.ivSource != IvSource::Unset) {
    Refuse("give the IV one way only: --iv, --iv-file, --iv random or --default-iv");
  }
  cipher.ivSource = source;
  cipher.ivArgument = SecretBytes(argument);
}

std::string NonEmpty(std::string_view value, const std::string& name, const char* what) {
  if (value.empty()) Refuse(name + " needs " + what + ", not an empty name");
  return std::string(value);
}

// Walks the arguments after the command word. Options take their value as
// the next argument or after '='. Views only: a key's text is copied once,
// into the options' wiped storage.
class Walker {
 public:
  explicit Walker(const std::vector<std::string_view>& arguments) : arguments_(arguments) {}
  bool done() const { return next_ >= arguments_.size(); }
  // No bounds check: call it only while done() is false.
  std::string_view take() { return arguments_[next_++]; }
  std::string_view valueFor(const std::string& name, std::optional<std::string_view>& inlineValue) {
    // Taking the inline value also clears it. That is how the loop in ParseOptions knows it was
    // used; one left behind means the option takes no value.
    if (inlineValue) return *std::exchange(inlineValue, std::nullopt);
    if (done()) Refuse(name + " needs a value");
    // The next word is taken whatever it looks like, a leading '-' included; "--key-file -"
    // depends on this.
    return take();
  }

 private:
  // A reference, so the vector must outlive the walker.
  const std::vector<std::string_view>& arguments_;
  // Starts at 1 because word 0 is the command.
  std::size_t next_ = 1;
};

void SetIvArgument(CipherOptions& cipher, std::string_view value) {
  // "random" is not hex text, so the keyword cannot hide a real IV.
  if (value == "random") {
    SetIv(cipher, IvSource::Random, "");
  } else {
    SetIv(cipher, IvSource::Hex, value);
  }
}

// Returns false, with nothing consumed, for a name it does not know, so that the caller can report
// it.
bool TakeCipherOption(const std::string& name, Walker& walker,
                      std::optional<std::string_view>& inlineValue, CipherOptions& cipher) {
  // Called only in the branches that need a value: a flag such as --quiet must neither swallow the
  // next word nor clear an inline value.
  auto value = [&] { return walker.valueFor(name, inlineValue); };
  if (name == "--mode") {
    cipher.mode = ParseMode(value());
  } else if (name == "--padding") {
    cipher.padding = ParsePadding(value());
  } else if (name == "--key-type") {
    cipher.keyType = ParseKeyType(value());
  } else if (name == "--key-file") {
    SetKey(cipher, KeySource::File, value());
  } else if (name == "--key-env") {
    SetKey(cipher, KeySource::Environment, value());
  } else if (name == "--key-hex") {
    SetKey(cipher, KeySource::Hex, value());
  } else if (name == "--default-key") {
    SetKey(cipher, KeySource::BuiltIn, "");
  } else if (name == "--iv") {
    SetIvArgument(cipher, value());
  } else if (name == "--iv-out") {
    cipher.ivOut = NonEmpty(value(), name, "a file name");
  } else if (name == "--iv-file") {
    SetIv(cipher, IvSource::File, value());
  } else if (name == "--default-iv") {
    SetIv(cipher, IvSource::BuiltIn, "");
  } else if (name == "-o" || name == "--output") {
    cipher.output = std::string(value());
  } else if (name == "-q" || name == "--quiet") {
    cipher.quiet = true;
  } else if (name == "--force") {
    cipher.force = true;
  } else {
    return false;
  }
  return true;
}

std::size_t ParseKeyBytes(std::string_view value) {
  // Compared as text, so "016" or "+16" is refused.
  if (value == "16") return 16;
  if (value == "24") return 24;
  if (value == "32") return 32;
  Refuse("--bytes must be 16, 24 or 32");
}

bool TakeKeygenOption(const std::string& name, Walker& walker,
                      std::optional<std::string_view>& inlineValue, KeygenOptions& keygen) {
  if (name == "--bytes") {
    keygen.bytes = ParseKeyBytes(walker.valueFor(name, inlineValue));
  } else if (name == "-o" || name == "--output") {
    keygen.output = std::string(walker.valueFor(name, inlineValue));
  } else if (name == "--force") {
    keygen.force = true;
  } else {
    return false;
  }
  return true;
}

bool TakeCommandOption(Command command, const std::string& name, Walker& walker,
                       std::optional<std::string_view>& inlineValue, Options& options) {
  if (command == Command::Keygen)
    return TakeKeygenOption(name, walker, inlineValue, options.keygen);
  // The other commands have no options of their own; --help and --plugin are handled before this
  // call.
  if (command != Command::Encrypt && command != Command::Decrypt) return false;
  return TakeCipherOption(name, walker, inlineValue, options.cipher);
}

void CheckRandomIv(Command command, const CipherOptions& cipher) {
  // Without a random IV there is nothing to write, so --iv-out alone is refused rather than
  // ignored.
  if (cipher.ivSource != IvSource::Random) {
    if (!cipher.ivOut.empty()) Refuse("--iv-out goes with --iv random");
    return;
  }
  if (command != Command::Encrypt) {
    Refuse(
        "--iv random makes an IV for encrypting; to decrypt, give the IV it wrote with "
        "--iv-file");
  }
  if (cipher.ivOut.empty()) {
    Refuse("--iv random needs --iv-out FILE: without the IV the output cannot be decrypted");
  }
  // Sharing a name would put the IV in the same place as the data, or over the input.
  if (cipher.ivOut == "-" || cipher.ivOut == cipher.output || cipher.ivOut == cipher.input) {
    Refuse("--iv-out needs a file of its own, not the input, the output or standard output");
  }
}

void CheckCipherOptions(Command command, const CipherOptions& cipher) {
  // Must come first: the tests below dereference the mode.
  if (!cipher.mode) Refuse("--mode ecb or --mode cbc is required");
  if (cipher.keySource == KeySource::Unset) {
    Refuse("a key is required: --key-file, --key-env, --key-hex or --default-key");
  }
  if (*cipher.mode == Mode::Ecb && cipher.ivSource != IvSource::Unset) {
    Refuse("ECB takes no IV");
  }
  if (*cipher.mode == Mode::Cbc && cipher.ivSource == IvSource::Unset) {
    Refuse("CBC needs an IV: --iv, --iv-file, --iv random or --default-iv");
  }
  CheckRandomIv(command, cipher);
  const bool keyFromStdin = cipher.keySource == KeySource::File && cipher.keyArgument.view() == "-";
  const bool ivFromStdin = cipher.ivSource == IvSource::File && cipher.ivArgument.view() == "-";
  if (keyFromStdin && ivFromStdin) Refuse("standard input can hold the key or the IV, not both");
  // The input defaults to "-", so "--key-file -" with no input file named is refused here as well.
  if ((keyFromStdin || ivFromStdin) && cipher.input == "-") {
    Refuse("standard input holds the " + std::string(keyFromStdin ? "key" : "IV") +
           ": give the data as a file");
  }
}

}  // namespace

// --plugin may come before the command word too (orvserpent --plugin X
// --version), as with the commands' other shared option, --help.
std::size_t TakeLeadingPlugin(const std::vector<std::string_view>& arguments, Options& options) {
  std::size_t next = 0;
  while (next < arguments.size()) {
    const std::string_view word = arguments[next];
    if (word == "--plugin") {
      if (next + 1 >= arguments.size()) Refuse("--plugin needs a value");
      options.plugin = NonEmpty(arguments[next + 1], "--plugin", "the plug-in's file");
      // Skips the option and its value: for "--plugin X --version" the result is 2, the index of
      // the command word. If --plugin is repeated, the last one holds.
      next += 2;
    } else if (word.substr(0, 9) == "--plugin=") {
      options.plugin = NonEmpty(word.substr(9), "--plugin", "the plug-in's file");
      next += 1;
    } else {
      break;
    }
  }
  return next;
}

Options ParseOptions(const std::vector<std::string_view>& given) {
  Options options;
  const std::size_t commandAt = TakeLeadingPlugin(given, options);
  const std::vector<std::string_view> arguments(given.begin() + commandAt, given.end());
  // No command word leaves the default command, Help.
  if (arguments.empty()) return options;
  options.command = ParseCommand(arguments[0]);
  // Words after help are not looked at, so they cannot cause a refusal.
  if (options.command == Command::Help) return options;
  const bool cipherCommand =
      options.command == Command::Encrypt || options.command == Command::Decrypt;

  Walker walker(arguments);
  bool haveInput = false;
  bool optionsEnded = false;  // after "--" every word is a file name
  while (!walker.done()) {
    const std::string_view given = walker.take();
    std::string_view word = given;
    std::optional<std::string_view> inlineValue;
    const std::size_t equals = word.find('=');
    // Split at the first '=' only: "--output=a=b" gives the value "a=b". A word without the
    // leading "--" stays whole, so a file named "a=b" can be the input.
    if (!optionsEnded && word.substr(0, 2) == "--" && equals != std::string_view::npos) {
      inlineValue = word.substr(equals + 1);
      word = word.substr(0, equals);
    }
    // Left empty after "--", so no option name can match from there on.
    const std::string name(optionsEnded ? std::string_view() : word);
    // A lone "-" is a file name here, meaning standard input. The size test also keeps word[0]
    // from being read on an empty word.
    if (optionsEnded || word.size() <= 1 || word[0] != '-') {
      // Not echoed: a stray argument may be a key given without its option.
      if (!cipherCommand || haveInput)
        Refuse("unexpected argument (only one input file may be given)");
      options.cipher.input = std::string(given);
      haveInput = true;
    } else if (name == "--") {
      if (inlineValue) Refuse("-- takes no value");
      optionsEnded = true;
    } else if (name == "--help" || name == "-h") {
      options.help = true;
    } else if (name == "--plugin") {
      options.plugin = NonEmpty(walker.valueFor(name, inlineValue), name, "the plug-in's file");
    } else if (!TakeCommandOption(options.command, name, walker, inlineValue, options)) {
      // The name was cut at '=' above, so the message does not show an inline value; Shown hides
      // one glued to a key-bearing name.
      Refuse("unknown option " + Shown(name));
    }
    // Still set means the option did not take it, as in "--force=1".
    if (inlineValue) Refuse(name + " takes no value");
  }
  // Skipped with --help, so that "encrypt --help" works without a mode or key.
  if (!options.help && cipherCommand) CheckCipherOptions(options.command, options.cipher);
  return options;
}

// By the same rule as the parser's, so that it also blanks what a parse that
// failed half-way would have read; "--" ends it there too.
void BlankSecretArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) return;
    const std::string_view word(argv[i]);
    for (const char* option : kSecretOptions) {
      if (word == option && i + 1 < argc) {
        // Steps onto the value, so the outer loop does not go on to read it as an option. The word
        // still views the bare option, for which SecretOptionWithValue below returns nullptr.
        ++i;
        WipeBytes(argv[i], std::strlen(argv[i]));
        break;
      }
    }
    const char* glued = SecretOptionWithValue(word);
    if (glued == nullptr) continue;
    const std::size_t length = std::strlen(glued);
    // --key-hex=K or --key-hexK: all after the name, the '=' kept.
    const std::size_t from = argv[i][length] == '=' ? length + 1 : length;
    WipeBytes(argv[i] + from, std::strlen(argv[i] + from));
  }
}

}  // namespace orv::cli
