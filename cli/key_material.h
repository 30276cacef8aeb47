// The key and IV of a run, read from where the command line says: a file,
// an environment variable, hex on the command line, or the plug-in's
// built-in defaults. Checked against what the class accepts whole.
#ifndef ORV_CLI_KEY_MATERIAL_H
#define ORV_CLI_KEY_MATERIAL_H

#include <optional>

#include "cli/options.h"
#include "cli/secret_bytes.h"

namespace orv::cli {

constexpr std::size_t kBlockBytes = 16;
constexpr std::size_t kMaxKeyBytes = 32;

struct KeyMaterial {
  SecretBytes key;                // empty: the class's built-in key
  std::optional<SecretBytes> iv;  // CBC only; nullopt: the built-in IV
};

// Throws Failure. Warns on standard error when the key came from the
// command line.
KeyMaterial ReadKeyMaterial(const CipherOptions& options);

}  // namespace orv::cli

#endif  // ORV_CLI_KEY_MATERIAL_H
