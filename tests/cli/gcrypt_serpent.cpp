// gcrypt_serpent <ecb|cbc> <encrypt|decrypt> <key-hex> [<iv-hex>]
// An independent Serpent for the tool's tests: libgcrypt, fed key and IV in
// its own byte order, standard input to standard output, no padding (the
// input must be whole blocks). libgcrypt is right for 16-, 24- and 32-byte
// keys only, so it refuses the others.
#include <gcrypt.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Digit pairs are appended in text order, so "0a10" adds 0x0a and then 0x10. Empty text succeeds
// and adds nothing; the length checks in main turn that away.
bool DecodeHex(const std::string& text, std::vector<unsigned char>& bytes) {
  if (text.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    if (std::sscanf(text.c_str() + i, "%2x", &value) != 1) return false;
    bytes.push_back(static_cast<unsigned char>(value));
  }
  return true;
}

// Returns the exit status, so main can refuse in one statement; 1 is left for failed output.
int Fail(const char* message) {
  std::fprintf(stderr, "gcrypt_serpent: %s\n", message);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) return Fail("usage: <ecb|cbc> <encrypt|decrypt> <key-hex> [<iv-hex>]");
  const bool cbc = std::strcmp(argv[1], "cbc") == 0;
  const bool encrypt = std::strcmp(argv[2], "encrypt") == 0;
  std::vector<unsigned char> key, iv;
  if (!DecodeHex(argv[3], key)) return Fail("bad key hex");
  if (key.size() != 16 && key.size() != 24 && key.size() != 32) {
    return Fail("libgcrypt is reliable only for 16-, 24- and 32-byte keys");
  }
  // argc is tested first, so argv[4] is decoded only when it was given. ECB skips the whole test.
  if (cbc && (argc != 5 || !DecodeHex(argv[4], iv) || iv.size() != 16)) {
    return Fail("CBC needs a 16-byte IV");
  }
  // The extra parentheses keep this from parsing as a function declaration. Stream-buffer
  // iterators keep whitespace bytes, which binary input may hold.
  std::string data((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  if (data.size() % 16 != 0) return Fail("input is not whole blocks");

  // libgcrypt wants this call before the others, because it also initializes the library.
  if (!gcry_check_version(GCRYPT_VERSION)) return Fail("libgcrypt version mismatch");
  gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  const int algorithm = key.size() == 16   ? GCRY_CIPHER_SERPENT128
                        : key.size() == 24 ? GCRY_CIPHER_SERPENT192
                                           : GCRY_CIPHER_SERPENT256;
  gcry_cipher_hd_t handle = nullptr;
  // Each call returns zero on success, so the chain stops at the first error and no key is set on
  // a handle that failed to open.
  if (gcry_cipher_open(&handle, algorithm, cbc ? GCRY_CIPHER_MODE_CBC : GCRY_CIPHER_MODE_ECB, 0) ||
      gcry_cipher_setkey(handle, key.data(), key.size()) ||
      (cbc && gcry_cipher_setiv(handle, iv.data(), iv.size()))) {
    return Fail("libgcrypt refused the key or IV");
  }
  std::vector<unsigned char> out(data.size());
  const gcry_error_t error =
      encrypt ? gcry_cipher_encrypt(handle, out.data(), out.size(), data.data(), data.size())
              : gcry_cipher_decrypt(handle, out.data(), out.size(), data.data(), data.size());
  gcry_cipher_close(handle);
  if (error) return Fail("libgcrypt failed");
  std::fwrite(out.data(), 1, out.size(), stdout);
  // Bytes may still sit in stdio's buffer; flushing here turns a failed write into status 1.
  return std::fflush(stdout) == 0 ? 0 : 1;
}
