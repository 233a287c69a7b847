/*
 * Checks the compiled-in settings, their overrides from the environment, and the fallback when a
 * value cannot be read. A test that sets variables calls Settings::resetForTesting before it
 * reads, so that the new environment is taken up.
 */
#include "service/common/settings.h"

#include <cstdlib>

#include "tests/service/service_test_env.h"

namespace brenvik {
namespace {

class SettingsTest : public testing::ServiceTestEnv {
protected:
  // The environment belongs to the whole process, so variables left set here could reach the next
  // test.
  void TearDown() override {
    for (const char* name :
         {"ZELMOR_PIPE_GROUP", "ZELMOR_DEFAULT_DNS", "ZELMOR_RESOLVER_PORT", "ZELMOR_TIMING"}) {
      unsetenv(name);
    }
    ServiceTestEnv::TearDown();
  }
};

TEST_F(SettingsTest, CompiledInDefaults) {
  EXPECT_EQ(Settings::pipeGroup(), "zelmor");
  EXPECT_EQ(Settings::defaultDnsServers(), (std::vector<std::string>{"1.1.1.1", "8.8.8.8"}));
  EXPECT_EQ(Settings::resolverPort(), 53);
  const Timing timing = Settings::timing();
  EXPECT_EQ(timing.watchTick, 2s);
  EXPECT_EQ(timing.lonelyRelease, 30s);
  EXPECT_EQ(timing.adapterLookupTries, 50);
  EXPECT_EQ(timing.xrayAnswer, 30s);
}

TEST_F(SettingsTest, EnvironmentOverridesEachValue) {
  setenv("ZELMOR_PIPE_GROUP", "vpnusers", 1);
  setenv("ZELMOR_DEFAULT_DNS", "9.9.9.9,149.112.112.112", 1);
  setenv("ZELMOR_RESOLVER_PORT", "5353", 1);
  // The unknown name bogus is passed over without spoiling the other pairs, and 1.5s reads as
  // 1500ms.
  setenv("ZELMOR_TIMING", "watchTick=50ms,lonelyRelease=1.5s,adapterLookupTries=3,bogus=1s", 1);
  Settings::resetForTesting();
  EXPECT_EQ(Settings::pipeGroup(), "vpnusers");
  EXPECT_EQ(Settings::defaultDnsServers(), (std::vector<std::string>{"9.9.9.9", "149.112.112.112"}));
  EXPECT_EQ(Settings::resolverPort(), 5353);
  const Timing timing = Settings::timing();
  EXPECT_EQ(timing.watchTick, 50ms);
  EXPECT_EQ(timing.lonelyRelease, 1500ms);
  EXPECT_EQ(timing.adapterLookupTries, 3);
  // Not named in ZELMOR_TIMING, so it keeps its default.
  EXPECT_EQ(timing.aliveEvery, 60s);
}

TEST_F(SettingsTest, ValuesThatDoNotReadKeepTheDefault) {
  // One address is not enough to replace the default pair.
  setenv("ZELMOR_DEFAULT_DNS", "1.1.1.1", 1);
  // Ports end at 65535.
  setenv("ZELMOR_RESOLVER_PORT", "70000", 1);
  // Three kinds of unusable entry: a duration without a number, a count of zero, and a name
  // without a value.
  setenv("ZELMOR_TIMING", "watchTick=soon,adapterLookupTries=0,xrayAnswer", 1);
  Settings::resetForTesting();
  EXPECT_EQ(Settings::defaultDnsServers(), (std::vector<std::string>{"1.1.1.1", "8.8.8.8"}));
  EXPECT_EQ(Settings::resolverPort(), 53);
  EXPECT_EQ(Settings::timing().watchTick, 2s);
  EXPECT_EQ(Settings::timing().adapterLookupTries, 50);
  setenv("ZELMOR_DEFAULT_DNS", "1.1.1.1,not-an-address", 1);
  Settings::resetForTesting();
  // The first address is the same in both lists, so only the second shows that one bad entry
  // discards the whole list.
  EXPECT_EQ(Settings::defaultDnsServers()[1], "8.8.8.8");
}

}  // namespace
}  // namespace brenvik
