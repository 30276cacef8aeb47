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

namespace orv::cli {

namespace {

// Far more than any hex key with white space; a bigger file is not a key.
constexpr std::size_t kMaxSecretFileBytes = 4096;

[[noreturn]] void CannotReadSecret(const std::string& what, const std::string& path,
                                   const std::string& reason) {
  throw Failure(kExitCannotRead, "cannot read " + what + " file " + path + ": " + reason);
}

std::FILE* OpenSecretFile(const std::string& path, const std::string& what) {
  if (path == "-") return stdin;
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) CannotReadSecret(what, path, "it is a directory");
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) CannotReadSecret(what, path, std::strerror(errno));
  return file;
}

// "-" is standard input.
SecretBytes ReadSecretFile(const std::string& path, const std::string& what) {
  const std::string shown = path == "-" ? "(standard input)" : path;
  std::FILE* file = OpenSecretFile(path, what);
  std::string text(kMaxSecretFileBytes + 1, '\0');
  const std::size_t got = std::fread(text.data(), 1, text.size(), file);
  const bool failed = std::ferror(file) != 0;
  const int savedErrno = errno;
  if (file != stdin) std::fclose(file);
  text.resize(got);
  if (failed) {
    WipeString(text);
    CannotReadSecret(what, shown, std::strerror(savedErrno));
  }
  if (got > kMaxSecretFileBytes) {
    WipeString(text);
    throw Failure(kExitUsage, what + " file " + shown + " is too big to hold a " + what);
  }
  try {
    SecretBytes bytes = DecodeHex(text, "the " + what + " in " + shown);
    WipeString(text);
    return bytes;
  } catch (...) {
    WipeString(text);
    throw;
  }
}

SecretBytes ReadKeyBytes(const CipherOptions& options) {
  switch (options.keySource) {
    case KeySource::File:
      return ReadSecretFile(options.keyArgument, "key");
    case KeySource::Environment: {
      const char* text = std::getenv(options.keyArgument.c_str());
      if (text == nullptr) {
        throw Failure(kExitCannotRead,
                      "environment variable " + options.keyArgument + " is not set");
      }
      return DecodeHex(text, "the key in " + options.keyArgument);
    }
    case KeySource::Hex:
      if (options.quiet) return DecodeHex(options.keyArgument, "the key");
      std::fprintf(stderr,
                   "orvserpent: warning: a key on the command line is visible to other "
                   "users of this machine (process list, shell history); prefer "
                   "--key-file or --key-env\n");
      return DecodeHex(options.keyArgument, "the key");
    case KeySource::BuiltIn:
    case KeySource::Unset:
      break;
  }
  return SecretBytes();
}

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
      iv = ReadSecretFile(options.ivArgument, "IV");
      break;
    case IvSource::Hex:
      iv = DecodeHex(options.ivArgument, "the IV");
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
  material.key = ReadKeyBytes(options);
  CheckKeyLength(material.key, options.keySource);
  material.iv = ReadIv(options);
  return material;
}

}  // namespace orv::cli
