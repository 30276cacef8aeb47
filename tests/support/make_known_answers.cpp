// Makes the project's own known-answer files, tests/support/known_answers/,
// from two independent libraries used as oracles: nettle for every key
// length from 1 to 32 bytes, and libgcrypt, which is right only for 16, 24
// and 32 bytes, as a cross-check there. Run once and commit its output:
//   build/dev/tests/support/make_known_answers tests/support/known_answers
// The test cipher.own_known_answers_regenerate checks that the committed
// data lines are what it makes.
// The files are in library order (the reverse of our key and IV bytes,
// blocks unchanged), the order the published vector files use.
#include <gcrypt.h>
#include <nettle/cbc.h>
#include <nettle/serpent.h>
#include <nettle/version.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kBlock = 16;
constexpr size_t kShortBlocks = 3;
// Four 16-block groups and a tail: every kernel width of every path.
constexpr size_t kLongBlocks = 67;

// Values that differ for every key length, kind and position, from a fixed
// generator: the files must come out the same at every run.
Bytes Pattern(size_t count, uint32_t seed) {
  uint32_t state = 0x9E3779B9u ^ (seed * 0x85EBCA6Bu);
  Bytes bytes(count);
  for (uint8_t& b : bytes) {
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
    b = static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

std::string Hex(const Bytes& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t b : bytes) text += {kDigits[b >> 4], kDigits[b & 15]};
  return text;
}

struct Case {
  Bytes key, iv, plain;  // iv empty: ECB
};

Bytes NettleRun(const Case& c, bool encrypt) {
  serpent_ctx ctx;
  serpent_set_key(&ctx, c.key.size(), c.key.data());
  Bytes out(c.plain.size());
  if (c.iv.empty()) {
    (encrypt ? serpent_encrypt : serpent_decrypt)(&ctx, c.plain.size(), out.data(), c.plain.data());
    return out;
  }
  Bytes iv = c.iv;
  auto* f = reinterpret_cast<nettle_cipher_func*>(encrypt ? serpent_encrypt : serpent_decrypt);
  (encrypt ? cbc_encrypt : cbc_decrypt)(&ctx, f, kBlock, iv.data(), c.plain.size(), out.data(),
                                        c.plain.data());
  return out;
}

// Empty when libgcrypt fails: the caller reports it.
Bytes GcryptRun(const Case& c, bool encrypt) {
  const int algo = c.key.size() == 16   ? GCRY_CIPHER_SERPENT128
                   : c.key.size() == 24 ? GCRY_CIPHER_SERPENT192
                                        : GCRY_CIPHER_SERPENT256;
  gcry_cipher_hd_t h;
  const int mode = c.iv.empty() ? GCRY_CIPHER_MODE_ECB : GCRY_CIPHER_MODE_CBC;
  if (gcry_cipher_open(&h, algo, mode, 0) != 0) return {};
  Bytes out(c.plain.size());
  bool ok = gcry_cipher_setkey(h, c.key.data(), c.key.size()) == 0 &&
            (c.iv.empty() || gcry_cipher_setiv(h, c.iv.data(), c.iv.size()) == 0);
  ok = ok && (encrypt ? gcry_cipher_encrypt : gcry_cipher_decrypt)(
                 h, out.data(), out.size(), c.plain.data(), c.plain.size()) == 0;
  gcry_cipher_close(h);
  return ok ? out : Bytes{};
}

// The ciphertext, checked: nettle decrypts it back, and where libgcrypt is
// right it agrees both ways. Empty on any disagreement.
Bytes CheckedCipherText(const Case& c, std::string* crossChecked) {
  const Bytes cipherText = NettleRun(c, true);
  if (NettleRun(Case{c.key, c.iv, cipherText}, false) != c.plain) return {};
  const size_t n = c.key.size();
  if (n == 16 || n == 24 || n == 32) {
    if (GcryptRun(c, true) != cipherText) return {};
    if (GcryptRun(Case{c.key, c.iv, cipherText}, false) != c.plain) return {};
    *crossChecked = " (libgcrypt agrees)";
  }
  return cipherText;
}

bool WriteFile(const std::string& path, bool cbc) {
  std::ofstream out(path);
  out << "# Serpent known answers, " << (cbc ? "CBC" : "ECB")
      << ", for every key length from 1 to 32 bytes: ciphertexts from nettle "
      << NETTLE_VERSION_MAJOR << "." << NETTLE_VERSION_MINOR
      << ", decrypted back by it, and for 16, 24 and 32 bytes the same from libgcrypt "
      << gcry_check_version(nullptr) << " both ways.\n"
      << "# Made by tests/support/make_known_answers.cpp; do not edit by hand.\n"
      << "# Library order: KEY" << (cbc ? " and IV" : "")
      << " as the libraries take them (ours reversed), PT and CT unchanged.\n";
  for (size_t n = 1; n <= 32; ++n) {
    const bool longToo = n == 16 || n == 24 || n == 32;
    for (size_t blocks : {kShortBlocks, kLongBlocks}) {
      if (blocks == kLongBlocks && !longToo) continue;
      const uint32_t seed = static_cast<uint32_t>(n * 1000 + blocks * 10 + (cbc ? 1 : 0));
      Case c{Pattern(n, seed), cbc ? Pattern(kBlock, seed + 3) : Bytes{},
             Pattern(kBlock * blocks, seed + 5)};
      std::string crossChecked;
      const Bytes cipherText = CheckedCipherText(c, &crossChecked);
      if (cipherText.empty()) {
        std::cerr << "the oracles disagree for a " << n << "-byte key\n";
        return false;
      }
      out << "# " << n << "-byte key, " << blocks << " blocks" << crossChecked << "\n";
      out << "KEY=" << Hex(c.key);
      if (cbc) out << " IV=" << Hex(c.iv);
      out << " PT=" << Hex(c.plain) << " CT=" << Hex(cipherText) << "\n";
    }
  }
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_known_answers <folder>\n";
    return 2;
  }
  if (gcry_check_version(GCRYPT_VERSION) == nullptr) {
    std::cerr << "libgcrypt is older than its header\n";
    return 1;
  }
  gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  const std::string folder = argv[1];
  if (!WriteFile(folder + "/ecb.txt", false) || !WriteFile(folder + "/cbc.txt", true)) return 1;
  std::cout << "wrote " << folder << "/ecb.txt and " << folder << "/cbc.txt\n";
  return 0;
}
