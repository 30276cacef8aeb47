#include "cli/key_material.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "cli/byte_count.h"
#include "cli/failure.h"
#include "cli/hex_text.h"
#include "cli/platform.h"
#include "cli/terminal_prompt.h"

namespace orv::cli {

namespace {

// Far more than any hex key with white space; a bigger file is not a key.
constexpr std::size_t kMaxSecretFileBytes = 4096;

// A message about a key or IV option names the option, never its value:
// what was given as a path or a variable's name may be the key itself.
[[noreturn]] void CannotReadSecret(const std::string& file, const std::string& reason) {
  throw Failure(kExitCannotRead, "cannot read " + file + ": " + reason);
}

// What ssh and gpg warn of: a key others may read, or that another user
// (root aside, who could anyway) could rewrite to choose the key.
void WarnOfExposedKeyFile(const FileFacts& facts) {
  if (!facts.known) return;
  if ((facts.mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(facts.mode & 07777));
    std::fprintf(stderr,
                 "orvserpent: warning: the key file (--key-file) is mode %s: its group or "
                 "others may read or change it; make it the owner's only (chmod 600)\n",
                 mode);
  }
  if (facts.owner != facts.user && facts.owner != 0) {
    std::fprintf(stderr,
                 "orvserpent: warning: the key file (--key-file) belongs to another user (uid "
                 "%lu), who may read it or change the key\n",
                 static_cast<unsigned long>(facts.owner));
  }
}

// Storage for a secret's text that is wiped however the reading ends.
class WipedText {
 public:
  // The full size is allocated at once and the string never grows, so the one buffer wiped at the
  // end is the only one that held the text.
  explicit WipedText(std::size_t size) : text_(size, '\0') {}
  ~WipedText() { WipeString(text_); }
  WipedText(const WipedText&) = delete;
  WipedText& operator=(const WipedText&) = delete;
  char* data() { return text_.data(); }
  std::size_t size() const { return text_.size(); }

 private:
  std::string text_;
};

// "-" is standard input; typed at a terminal, with a prompt and no echo.
// `option` is the option that named the file, for messages.
SecretBytes ReadSecretFile(const std::string& path, const std::string& what, const char* option,
                           bool quiet) {
  const bool standardInput = path == "-";
  const std::string file = "the " + what + " file (" + option + (standardInput ? " -)" : ")");
  std::error_code error;
  if (!standardInput && std::filesystem::is_directory(path, error)) {
    CannotReadSecret(file, "it is a directory");
  }
  WipedText text(kMaxSecretFileBytes + 1);
  std::optional<std::size_t> got;
  FileFacts facts;
  if (standardInput && StandardInputIsTerminal()) {
    const std::string prompt = "orvserpent: " + what + " as hex (not shown): ";
    got = ReadLineUnechoed(prompt.c_str(), text.data(), text.size());
  } else {
    got = ReadSmallFile(path, text.data(), text.size(), standardInput ? nullptr : &facts);
  }
  if (!got) CannotReadSecret(file, std::strerror(errno));
  if (*got > kMaxSecretFileBytes) {
    throw Failure(kExitUsage, file + " is too big to hold a " + what);
  }
  if (what == "key" && !quiet) WarnOfExposedKeyFile(facts);
  return DecodeHex(std::string_view(text.data(), *got), "the " + what + " in " + file);
}

// The variable goes once read, and its value is overwritten first: it is the
// key, and the environment is readable (/proc/PID/environ) for the whole run.
SecretBytes TakeKeyFromEnvironment(const std::string& name) {
  const char* text = std::getenv(name.c_str());
  if (text == nullptr) {
    throw Failure(kExitCannotRead,
                  "the environment variable that --key-env names is not set (the name is not "
                  "shown: it may be the key itself, given in its place)");
  }
  struct Scrubbed {
    const std::string& name;
    ~Scrubbed() { ScrubEnvironmentVariable(name); }
  } scrubbed{name};
  return DecodeHex(text, "the key in the --key-env variable");
}

// What can be done about a key on the command line differs: Linux lets the
// tool blank its own command line, Windows does not.
#ifdef _WIN32
constexpr const char kCommandLineKeyWarning[] =
    "orvserpent: warning: a key on the command line stays visible to other users of this "
    "machine for the whole run (the process list; Windows keeps the command line as given) and "
    "in shell history; prefer --key-file, --key-env or --key-file - (standard input)\n";
#else
constexpr const char kCommandLineKeyWarning[] =
    "orvserpent: warning: a key on the command line is visible to other users of this machine "
    "(the process list, until the tool has read it) and stays in shell history; prefer "
    "--key-file, --key-env or --key-file - (standard input)\n";
#endif

SecretBytes ReadKeyBytes(const CipherOptions& options) {
  const std::string_view argument = options.keyArgument.view();
  switch (options.keySource) {
    case KeySource::File:
      return ReadSecretFile(std::string(argument), "key", "--key-file", options.quiet);
    case KeySource::Environment:
      return TakeKeyFromEnvironment(std::string(argument));
    case KeySource::Hex:
      if (!options.quiet) std::fputs(kCommandLineKeyWarning, stderr);
      return DecodeHex(argument, "the key (--key-hex)");
    case KeySource::BuiltIn:
    case KeySource::Unset:
      break;
  }
  return SecretBytes();
}

SecretBytes RandomIv() {
  unsigned char bytes[kBlockBytes];
  std::string error;
  if (!SystemRandomBytes(bytes, sizeof bytes, error)) {
    throw Failure(kExitCannotRead, "cannot get a random IV from the system: " + error);
  }
  SecretBytes iv(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
  // The local array is a second copy of the IV and would otherwise stay on the stack after the
  // return.
  WipeBytes(bytes, sizeof bytes);
  return iv;
}

// An empty key would select the built-in one, so a blank key file must not pass for a choice of
// it. The upper limit stops a key from being shortened unnoticed: 66 hex digits decode to 33 bytes
// and are refused, 64 give 32 and pass.
void CheckKeyLength(const SecretBytes& key, KeySource source) {
  if (source == KeySource::BuiltIn) return;
  if (key.size() == 0) {
    throw Failure(kExitUsage,
                  "the key is empty; the class would use its built-in key: say "
                  "--default-key if that is meant");
  }
  if (key.size() > kMaxKeyBytes) {
    throw Failure(kExitUsage, "the key is " + ByteCount(key.size()) +
                                  "; the class takes 1 to 32 and would ignore the rest");
  }
}

std::optional<SecretBytes> ReadIv(const CipherOptions& options) {
  SecretBytes iv;
  switch (options.ivSource) {
    case IvSource::File:
      iv = ReadSecretFile(std::string(options.ivArgument.view()), "IV", "--iv-file", true);
      break;
    case IvSource::Hex:
      iv = DecodeHex(options.ivArgument.view(), "the IV (--iv)");
      break;
    case IvSource::Random:
      iv = RandomIv();
      break;
    case IvSource::BuiltIn:
    case IvSource::Unset:
      return std::nullopt;
  }
  if (iv.size() != kBlockBytes) {
    throw Failure(kExitUsage,
                  "the IV must be 16 bytes (32 hex digits), not " + ByteCount(iv.size()));
  }
  return iv;
}

}  // namespace

KeyMaterial ReadKeyMaterial(const CipherOptions& options) {
  KeyMaterial material;
  // The key is read and checked before the IV is touched, so a bad key ends the run before an IV
  // is prompted for or generated.
  material.key = ReadKeyBytes(options);
  CheckKeyLength(material.key, options.keySource);
  material.iv = ReadIv(options);
  return material;
}

}  // namespace orv::cli
