// The built plug-in in a freshly started stand-in host, for a test fixture:
// loaded before each test, and at its end the host's word that no string was
// leaked, released twice or foreign, that the plug-in never locked a string
// and that the host saw no misuse.
#ifndef ORV_TESTS_SUPPORT_PLUGIN_SESSION_H
#define ORV_TESTS_SUPPORT_PLUGIN_SESSION_H

#include <gtest/gtest.h>

#include <memory>

#include "standin_host/standin_host.h"

namespace orv::test {

class PluginSession : public ::testing::Test {
 protected:
  void SetUp() override { Load(standin::HostOptions{}); }
  void TearDown() override;

  // Checks the host that was loaded, if any, then loads the plug-in afresh.
  void Load(const standin::HostOptions& options);
  void ExpectCleanStrings();

  std::unique_ptr<standin::PluginHost> host_;
};

}  // namespace orv::test

#endif  // ORV_TESTS_SUPPORT_PLUGIN_SESSION_H
