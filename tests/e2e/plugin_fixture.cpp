/*
 * Makes test inputs and plug-in objects, and computes the ciphertexts that tests compare results
 * with. Reference picks the ECB or CBC path, and both feed whole blocks to a fresh encrypt-only
 * ECB object. Chaining is therefore worked out here, independently of the plug-in's own CBC mode.
 */
#include "tests/e2e/plugin_fixture.h"

#include <cstdio>

namespace orv::e2e {

std::string DefaultKey() { return test::TextFromHex(ORV_DEFAULT_KEY_HEX); }
std::string DefaultIv() { return test::TextFromHex(ORV_DEFAULT_IV_HEX); }

std::string RandomBytes(size_t count, std::mt19937& random) {
  std::string bytes(count, '\0');
  // Takes one draw per byte and keeps its low 8 bits, so a fixed seed repeats the same data.
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

std::string Pattern(size_t count, unsigned first, unsigned step) {
  std::string bytes(count, '\0');
  // Values wrap modulo 256: with first 0x0D and step 29, byte 9 is 274, stored as 0x12.
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(first + step * i);
  return bytes;
}

// The result has the length of a; bytes beyond the end of b stay unchanged.
std::string Xor(const std::string& a, const std::string& b) {
  std::string out = a;
  for (size_t i = 0; i < out.size() && i < b.size(); ++i) out[i] ^= b[i];
  return out;
}

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

HostObject PluginTest::Make(const Text& key, int32_t keyType, int32_t mode) {
  HostObject object = host_->newObject();
  object.construct(key, keyType, mode);
  return object;
}

HostObject PluginTest::Make(const Text& key, int32_t keyType, int32_t mode, const Text& iv) {
  HostObject object = host_->newObject();
  object.construct(key, keyType, mode, iv);
  return object;
}

std::string PluginTest::EcbEncrypt(const std::string& key, const std::string& plain) {
  HostObject ecb = Make(key, 0, kModeEcb);
  std::string out;
  // A trailing partial block is dropped: 40 bytes of input give 32 of output.
  for (size_t at = 0; at + kBlock <= plain.size(); at += kBlock) {
    out += ecb.encrypt(plain.substr(at, kBlock)).value_or("<nil>");
  }
  return out;
}

std::string PluginTest::CbcEncrypt(const std::string& key, const std::string& iv,
                                   const std::string& plain) {
  HostObject ecb = Make(key, 0, kModeEcb);
  std::string chain = Reversed(iv.substr(0, kBlock));
  std::string out;
  for (size_t at = 0; at + kBlock <= plain.size(); at += kBlock) {
    // Each ciphertext block becomes the chain value for the next, so blocks must run in order.
    chain = ecb.encrypt(Xor(plain.substr(at, kBlock), chain)).value_or("<nil>");
    out += chain;
  }
  return out;
}

std::string PluginTest::Reference(const std::string& key, int32_t mode, const std::string& iv,
                                  const std::string& plain) {
  return mode == kModeCbc ? CbcEncrypt(key, iv, plain) : EcbEncrypt(key, plain);
}

}  // namespace orv::e2e
