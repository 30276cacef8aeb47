/*
 * Runs Serpent through libgcrypt. OpenKeyed initialises the library, then opens and keys a handle,
 * which the jobs of Blocks and KeySetup share ownership of. Errors during this preparation are
 * thrown by Check, so a failure shows up when the job is made.
 */
#include <gcrypt.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "bench/peers.h"

namespace orv::bench {
namespace {

struct HandleCloser {
  // Runs when the last copy of a job lets go of the handle.
  void operator()(gcry_cipher_hd_t h) const { gcry_cipher_close(h); }
};
using Handle = std::shared_ptr<gcry_cipher_handle>;

void Check(gcry_error_t error, const char* what) {
  if (error != 0)
    throw std::runtime_error(std::string("libgcrypt ") + what + ": " + gcry_strerror(error));
}

void Initialise() {
  // The static runs this once; if it throws, the next call tries again.
  static const bool initialised = [] {
    // This call also initialises libgcrypt, so it must come before any other use of the library.
    if (gcry_check_version(GCRYPT_VERSION) == nullptr)
      throw std::runtime_error("libgcrypt too old");
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    return true;
  }();
  (void)initialised;
}

Handle OpenKeyed(const JobParams& params, int mode) {
  Initialise();
  const int algo = params.key.size() == 16 ? GCRY_CIPHER_SERPENT128 : GCRY_CIPHER_SERPENT256;
  gcry_cipher_hd_t raw = nullptr;
  Check(gcry_cipher_open(&raw, algo, mode, 0), "open");
  // Wrapped before the key is set, so that the handle is closed if setkey fails and Check throws.
  Handle handle(raw, HandleCloser{});
  const Bytes key = Reversed(params.key);
  Check(gcry_cipher_setkey(raw, key.data(), key.size()), "setkey");
  return handle;
}

Job Blocks(const JobParams& params) {
  Handle h = OpenKeyed(params, IsCbc(params.op) ? GCRY_CIPHER_MODE_CBC : GCRY_CIPHER_MODE_ECB);
  if (IsCbc(params.op)) {
    const Bytes iv = Reversed(params.iv);
    Check(gcry_cipher_setiv(h.get(), iv.data(), iv.size()), "setiv");
  }
  const JobParams s = params;
  if (IsEncrypt(params.op)) {
    return [h, s] { gcry_cipher_encrypt(h.get(), s.out, s.bytes, s.in, s.bytes); };
  }
  return [h, s] { gcry_cipher_decrypt(h.get(), s.out, s.bytes, s.in, s.bytes); };
}

Job KeySetup(const JobParams& params) {
  Handle h = OpenKeyed(params, GCRY_CIPHER_MODE_ECB);
  const Bytes key = Reversed(params.key);
  return [h, key] { gcry_cipher_setkey(h.get(), key.data(), key.size()); };
}

// The hardware features libgcrypt detected and uses, as it reports them;
// it does not name the Serpent implementation it picks from them.
std::string WhichPath() {
  Initialise();
  char* list = gcry_get_config(0, "hwflist");
  if (list == nullptr) return "unknown";
  std::string text = list;
  // The caller owns the returned string, so it is freed once copied.
  gcry_free(list);
  const std::string prefix = "hwflist:";
  // For example, "hwflist:a:b:" and a newline lose the prefix, then the trailing newline and
  // colon, and end as "a b".
  if (text.compare(0, prefix.size(), prefix) == 0) text.erase(0, prefix.size());
  while (!text.empty() && (text.back() == '\n' || text.back() == ':')) text.pop_back();
  for (char& c : text) {
    if (c == ':') c = ' ';
  }
  return "hw features: " + text;
}

}  // namespace

Peer GcryptPeer() { return {"libgcrypt", &Blocks, &KeySetup, &WhichPath}; }

}  // namespace orv::bench
