#include "cli/options.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "cli/failure.h"
#include "standin_host/serpent_class.h"

namespace orv::cli {

namespace {

[[noreturn]] void Refuse(const std::string& message) {
  throw Failure(kExitUsage, message + " (see --help)");
}

Command ParseCommand(const std::string& word) {
  if (word == "encrypt") return Command::Encrypt;
  if (word == "decrypt") return Command::Decrypt;
  if (word == "info") return Command::Info;
  if (word == "help" || word == "--help" || word == "-h") return Command::Help;
  if (word == "version" || word == "--version") return Command::Version;
  Refuse("unknown command '" + word + "'");
}

Mode ParseMode(const std::string& value) {
  if (value == "ecb") return Mode::Ecb;
  if (value == "cbc") return Mode::Cbc;
  Refuse("--mode must be ecb or cbc");
}

Padding ParsePadding(const std::string& value) {
  if (value == "none") return Padding::None;
  if (value == "pkcs7") return Padding::Pkcs7;
  Refuse("--padding must be none or pkcs7");
}

int32_t ParseKeyType(const std::string& value) {
  errno = 0;
  char* end = nullptr;
  const long number = std::strtol(value.c_str(), &end, 10);
  // The class takes any integer, but only these three are documented; the
  // others would prepare one key or both by accident of its implementation.
  if (value.empty() || *end != '\0' || errno != 0 || number < standin::kKeyTypeEncrypt ||
      number > standin::kKeyTypeBoth) {
    Refuse("--key-type must be 0 (encryption key), 1 (decryption key) or 2 (both)");
  }
  return static_cast<int32_t>(number);
}

void SetKey(CipherOptions& cipher, KeySource source, const std::string& argument) {
  if (cipher.keySource != KeySource::Unset) {
    Refuse("give the key one way only: --key-file, --key-env, --key-hex or --default-key");
  }
  cipher.keySource = source;
  cipher.keyArgument = argument;
}

void SetIv(CipherOptions& cipher, IvSource source, const std::string& argument) {
  if (cipher.ivSource != IvSource::Unset) {
    Refuse("give the IV one way only: --iv, --iv-file or --default-iv");
  }
  cipher.ivSource = source;
  cipher.ivArgument = argument;
}

// Walks the arguments after the command word. Options take their value as
// the next argument or after '='.
class Walker {
 public:
  explicit Walker(const std::vector<std::string>& arguments) : arguments_(arguments) {}
  bool done() const { return next_ >= arguments_.size(); }
  std::string take() { return arguments_[next_++]; }
  std::string valueFor(const std::string& name, std::optional<std::string>& inlineValue) {
    if (inlineValue) return *std::exchange(inlineValue, std::nullopt);
    if (done()) Refuse(name + " needs a value");
    return take();
  }

 private:
  const std::vector<std::string>& arguments_;
  std::size_t next_ = 1;
};

bool TakeCipherOption(const std::string& name, Walker& walker,
                      std::optional<std::string>& inlineValue, CipherOptions& cipher) {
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
    SetIv(cipher, IvSource::Hex, value());
  } else if (name == "--iv-file") {
    SetIv(cipher, IvSource::File, value());
  } else if (name == "--default-iv") {
    SetIv(cipher, IvSource::BuiltIn, "");
  } else if (name == "-o" || name == "--output") {
    cipher.output = value();
  } else if (name == "-q" || name == "--quiet") {
    cipher.quiet = true;
  } else if (name == "--force") {
    cipher.force = true;
  } else {
    return false;
  }
  return true;
}

void CheckCipherOptions(const CipherOptions& cipher) {
  if (!cipher.mode) Refuse("--mode ecb or --mode cbc is required");
  if (cipher.keySource == KeySource::Unset) {
    Refuse("a key is required: --key-file, --key-env, --key-hex or --default-key");
  }
  if (*cipher.mode == Mode::Ecb && cipher.ivSource != IvSource::Unset) {
    Refuse("ECB takes no IV");
  }
  if (*cipher.mode == Mode::Cbc && cipher.ivSource == IvSource::Unset) {
    Refuse("CBC needs an IV: --iv, --iv-file or --default-iv");
  }
  const bool keyFromStdin = cipher.keySource == KeySource::File && cipher.keyArgument == "-";
  const bool ivFromStdin = cipher.ivSource == IvSource::File && cipher.ivArgument == "-";
  if (keyFromStdin && ivFromStdin) Refuse("standard input can hold the key or the IV, not both");
  if ((keyFromStdin || ivFromStdin) && cipher.input == "-") {
    Refuse("standard input holds the " + std::string(keyFromStdin ? "key" : "IV") +
           ": give the data as a file");
  }
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& arguments) {
  Options options;
  if (arguments.empty()) return options;
  options.command = ParseCommand(arguments[0]);
  if (options.command == Command::Help) return options;
  const bool cipherCommand =
      options.command == Command::Encrypt || options.command == Command::Decrypt;

  Walker walker(arguments);
  bool haveInput = false;
  while (!walker.done()) {
    std::string word = walker.take();
    std::optional<std::string> inlineValue;
    const std::size_t equals = word.find('=');
    if (word.rfind("--", 0) == 0 && equals != std::string::npos) {
      inlineValue = word.substr(equals + 1);
      word.resize(equals);
    }
    if (word == "--help" || word == "-h") {
      options.help = true;
    } else if (word == "--plugin") {
      options.plugin = walker.valueFor(word, inlineValue);
    } else if (cipherCommand && TakeCipherOption(word, walker, inlineValue, options.cipher)) {
    } else if (word.size() > 1 && word[0] == '-') {
      Refuse("unknown option '" + word + "'");
    } else if (!cipherCommand || haveInput) {
      // Not echoed: a stray argument may be a key given without its option.
      Refuse("unexpected argument (only one input file may be given)");
    } else {
      options.cipher.input = word;
      haveInput = true;
    }
    if (inlineValue) Refuse(word + " takes no value");
  }
  if (!options.help && cipherCommand) CheckCipherOptions(options.cipher);
  return options;
}

}  // namespace orv::cli
