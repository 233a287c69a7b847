/*
 * Checks how the tunnel adapter named "Zelmor" is looked up, measured, described and waited for,
 * all against a simulated network. A test adds interfaces or creates the adapter, calls the
 * function under test, and then injects a fault last, because a fault goes on affecting later
 * reads. The waiting tests run waitAdapterGone on a second thread while the test thread moves a
 * manual clock, so five seconds of polling need no real time.
 */
#include "service/net/adapters.h"

#include <thread>

#include "service/common/clock.h"
#include "service/common/settings.h"
#include "service/common/text_format.h"
#include "tests/service/sim_network_fixture.h"

namespace brenvik {
namespace {

class AdaptersTest : public testing::SimNetworkFixture {};

TEST_F(AdaptersTest, TheTunnelAdapterIsFoundOnlyByItsExactName) {
  // These near misses differ in case, by a suffix and by a trailing space; a lookup that trimmed
  // or folded names would wrongly pick one of them.
  addInterface("zelmor", "lower case", kIfTypePropVirtual);
  addInterface("Zelmor2", "with more", kIfTypePropVirtual);
  addInterface("Zelmor ", "with a space", kIfTypePropVirtual);
  EXPECT_FALSE(adapterLUID(network).has_value());
  const Luid luid = network.createAdapter("Zelmor", "Zelmor Tunnel", 1280).value().luid;
  EXPECT_EQ(adapterLUID(network), luid);
  // The adapter still exists here, so the empty result shows that an unreadable interface table
  // reads the same as no adapter.
  addFault("interfaces", "access denied");
  EXPECT_FALSE(adapterLUID(network).has_value());
}

TEST_F(AdaptersTest, TrafficCountsTheAdaptersOctets) {
  EXPECT_EQ(adapterTraffic(network).received, 0u);
  const Luid luid = network.createAdapter("Zelmor", "Zelmor Tunnel", 1280).value().luid;
  ASSERT_TRUE(network.addTraffic(luid, 5000, 1200).ok());
  // Traffic adds up across calls: 5000 + 1 received and 1200 + 2 sent. The unequal amounts would
  // expose swapped directions.
  ASSERT_TRUE(network.addTraffic(luid, 1, 2).ok());
  const Traffic traffic = adapterTraffic(network);
  EXPECT_EQ(traffic.received, 5001u);
  EXPECT_EQ(traffic.sent, 1202u);
  // The fault hits just the row of "Zelmor"; a failed row read gives zero counters, not an error.
  addFault("interfaceRow", "gone", std::nullopt, "Zelmor");
  EXPECT_EQ(adapterTraffic(network).sent, 0u);
}

TEST_F(AdaptersTest, HealthLine) {
  EXPECT_EQ(adapterHealth(network), "adapter MISSING");
  const Luid luid = network.createAdapter("Zelmor", "Zelmor Tunnel", 1280).value().luid;
  EXPECT_EQ(adapterHealth(network), "adapter up mtu 1280");
  ASSERT_TRUE(network.setOperStatus(luid, kOperStatusDown).ok());
  EXPECT_EQ(adapterHealth(network), "adapter NOT UP (2) mtu 1280");
  addFault("interfaceRow", "the device is not ready", std::nullopt, "Zelmor");
  EXPECT_EQ(adapterHealth(network), "adapter unreadable: the device is not ready");
}

TEST_F(AdaptersTest, ProductAdaptersByNameOrDescriptionInAnyCase) {
  EXPECT_EQ(zelmorAdapters(network), "none");
  // This one matches by its description alone, in capitals and while down; the next matches by its
  // name alone, since "Wintun" does not contain the product name.
  addInterface("Ethernet 3", "ZELMOR Tunnel (old)", kIfTypePropVirtual, kOperStatusDown);
  const Luid tunnel = network.createAdapter("Zelmor", "Wintun", 1280).value().luid;
  EXPECT_EQ(zelmorAdapters(network),
            "\"Ethernet 3\" (ZELMOR Tunnel (old)) status=2 luid=35000001000000; \"Zelmor\" (Wintun) status=1 "
            "luid=" +
                hexText(tunnel));
  addFault("interfaces", "access denied");
  EXPECT_EQ(zelmorAdapters(network), "access denied");
}

class WaitAdapterGoneTest : public testing::SimNetworkFixture {
protected:
  void SetUp() override {
    SimNetworkFixture::SetUp();
    // From here on waits in the service run on this clock, so they end when a test advances it.
    setServiceClock(&clock);
  }
  ManualClock clock;
};

TEST_F(WaitAdapterGoneTest, ReturnsAtOnceWhenThereIsNone) {
  // Called on the test thread itself: if it started a wait, nobody would be left to advance the
  // clock.
  waitAdapterGone(network);
  EXPECT_EQ(clock.waiters(), 0u);
  EXPECT_EQ(logText(), "");
}

TEST_F(WaitAdapterGoneTest, LogsHowLongALeftOverTookToGo) {
  const Luid luid = network.createAdapter("Zelmor", "Zelmor Tunnel", 1280).value().luid;
  std::thread waiter([&] { waitAdapterGone(network); });
  for (std::size_t poll = 1; poll <= 3; ++poll) {
    // Advancing before the waiter has begun its wait would spend the 100 ms too early, and the
    // waiter would then stay blocked.
    clock.waitForWaitsStarted(poll);
    // The adapter goes during the third wait, so the check after it is the first to miss it: 3 x
    // 100 ms gives the logged 300 ms.
    if (poll == 3) {
      ASSERT_TRUE(network.removeInterface(luid).ok());
    }
    clock.advance(100ms);
  }
  waiter.join();
  EXPECT_EQ(logMessages(), std::vector<std::string>{"old adapter went away after 300 ms"});
}

TEST_F(WaitAdapterGoneTest, GivesUpAfterFiveSeconds) {
  const Luid luid = network.createAdapter("Zelmor", "Zelmor Tunnel", 1280).value().luid;
  std::thread waiter([&] { waitAdapterGone(network); });
  // 50 waits of 100 ms make up the 5 s limit, and the adapter stays throughout.
  for (std::size_t poll = 1; poll <= 50; ++poll) {
    clock.waitForWaitsStarted(poll);
    clock.advance(100ms);
  }
  waiter.join();
  const std::string expected =
      "OLD ADAPTER STILL THERE after 5 s: \"Zelmor\" (Zelmor Tunnel) status=1 luid=" + hexText(luid);
  EXPECT_EQ(logMessages(), std::vector<std::string>{expected});
}

}  // namespace
}  // namespace brenvik
