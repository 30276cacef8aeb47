#include "cli/key_material.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "cli/failure.h"
#include "cli/hex_text.h"

namespace orv::cli {

namespace {

// Far more than any hex key with white space; a bigger file is not a key.
constexpr std::streamsize kMaxSecretFileBytes = 4096;

SecretBytes ReadSecretFile(const std::string& path, const std::string& what) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw Failure(kExitCannotRead, "cannot read " + what + " file " + path);
  std::string text(static_cast<std::size_t>(kMaxSecretFileBytes) + 1, '\0');
  file.read(text.data(), kMaxSecretFileBytes + 1);
  if (file.bad()) {
    WipeString(text);
    throw Failure(kExitCannotRead, "cannot read " + what + " file " + path);
  }
  const std::streamsize got = file.gcount();
  text.resize(static_cast<std::size_t>(got));
  if (got > kMaxSecretFileBytes) {
    WipeString(text);
    throw Failure(kExitUsage, what + " file " + path + " is too big to hold a " + what);
  }
  try {
    SecretBytes bytes = DecodeHex(text, "the " + what + " in " + path);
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
    throw Failure(kExitUsage, "the key is " + std::to_string(key.size()) +
                                  " bytes; the class takes 1 to 32 and would ignore "
                                  "the rest");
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
                  "the IV must be 16 bytes (32 hex digits), not " + std::to_string(iv.size()));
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
