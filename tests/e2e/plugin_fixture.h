// Drives the built plug-in through the stand-in host. Every test gets a
// freshly loaded library and, at the end, the host's word that no string was
// leaked, released twice or misused. References are computed through the
// class in ECB only; CBC and streaming are composed from it in the tests.
#ifndef ORV_TESTS_E2E_PLUGIN_FIXTURE_H
#define ORV_TESTS_E2E_PLUGIN_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "standin_host/serpent_class.h"
#include "standin_host/standin_host.h"
#include "tests/support/hex.h"
#include "tests/support/plugin_session.h"

namespace orv::e2e {

using standin::HostObject;
using standin::HostOptions;
using standin::kKeyTypeBoth;
using standin::kKeyTypeDecrypt;
using standin::kKeyTypeEncrypt;
using standin::kModeCbc;
using standin::kModeEcb;
using standin::PluginHost;
using Text = std::optional<std::string>;  // a host string argument or result; nullopt is nil

constexpr size_t kBlock = 16;

std::string DefaultKey();
std::string DefaultIv();

std::string RandomBytes(size_t count, std::mt19937& random);
std::string Pattern(size_t count, unsigned first, unsigned step);
std::string Xor(const std::string& a, const std::string& b);
using test::Hex;
using test::Reversed;
bool Contains(const std::string& haystack, const std::string& needle);

class PluginTest : public test::PluginSession {
 protected:
  HostObject Make(const Text& key, int32_t keyType, int32_t mode);
  HostObject Make(const Text& key, int32_t keyType, int32_t mode, const Text& iv);

  // ECB through the class, block by block on a separate object.
  std::string EcbEncrypt(const std::string& key, const std::string& plain);
  // CBC composed here from ECB: the register starts as the IV byte-reversed.
  std::string CbcEncrypt(const std::string& key, const std::string& iv, const std::string& plain);
  std::string Reference(const std::string& key, int32_t mode, const std::string& iv,
                        const std::string& plain);
};

}  // namespace orv::e2e

#endif  // ORV_TESTS_E2E_PLUGIN_FIXTURE_H
