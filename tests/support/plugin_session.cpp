/*
 * Holds one plug-in host at a time and checks its string counts before letting it go, on a reload
 * or at the end of the test.
 */
#include "tests/support/plugin_session.h"

#include <string>

namespace orv::test {

void PluginSession::Load(const standin::HostOptions& options) {
  if (host_) {
    ExpectCleanStrings();
    host_.reset();
  }
  standin::LoadResult loaded = standin::LoadPlugin(ORV_PLUGIN_PATH, options);
  // A failed load returns here with host_ still null, which is why TearDown tests it before
  // checking anything.
  ASSERT_NE(loaded.host, nullptr) << loaded.error;
  host_ = std::move(loaded.host);
}

void PluginSession::TearDown() {
  if (!host_) return;
  ExpectCleanStrings();
  host_.reset();
}

void PluginSession::ExpectCleanStrings() {
  const standin::StringCounts& counts = host_->stringCounts();
  EXPECT_EQ(counts.live, 0) << "strings still alive, e.g. "
                            << (host_->liveStrings().empty() ? "" : host_->liveStrings()[0]);
  EXPECT_EQ(counts.doubleReleases, 0);
  EXPECT_EQ(counts.foreignReleases, 0);
  EXPECT_EQ(counts.nilReleases, 0);
  EXPECT_EQ(counts.lockCalls, 0);
  for (const std::string& line : host_->misuse()) ADD_FAILURE() << "host saw misuse: " << line;
}

}  // namespace orv::test
