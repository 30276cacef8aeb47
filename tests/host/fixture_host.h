// Loading the fixture plug-in for the host's own tests.
#ifndef ORV_TESTS_HOST_FIXTURE_HOST_H
#define ORV_TESTS_HOST_FIXTURE_HOST_H

#include <gtest/gtest.h>

#include <memory>

#include "standin_host/standin_host.h"

namespace orv::standin {

// Loads the fixture plug-in under the given options; a failed load is recorded as a non-fatal test
// failure and returns null, so callers must check before use.
inline std::unique_ptr<PluginHost> LoadFixture(const HostOptions& options = {}) {
  LoadResult loaded = LoadPlugin(ORV_FIXTURE_PLUGIN, options);
  if (!loaded.host) ADD_FAILURE() << "fixture did not load: " << loaded.error;
  return std::move(loaded.host);
}

// Both texts match declarations in the fixture's kMethods exactly, so change them together.
constexpr const char* kMisbehave = "Misbehave(fault as Integer) as String";
constexpr const char* kDescribe = "Describe() as String";

}  // namespace orv::standin

#endif  // ORV_TESTS_HOST_FIXTURE_HOST_H
