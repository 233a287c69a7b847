/*
 * Checks the clean-up of what an earlier run left behind: the tunnel adapter and the pinned routes
 * noted in PinnedRecord. One test sets up both and expects them gone and logged; the other holds
 * the adapter open and expects no change.
 */
#include "service/net/leftovers.h"

#include <gtest/gtest.h>

#include "service/net/adapters.h"
#include "service/net/pinned_record.h"
#include "service/platform/sim/sim_adapter_driver.h"
#include "tests/service/sim_network_fixture.h"

namespace brenvik {
namespace {

using Lines = std::vector<std::string>;

class LeftoversTest : public testing::SimNetworkFixture {
protected:
  sim::SimAdapterDriver driver;  // on the machine the environment names, as the service's own
};

TEST_F(LeftoversTest, AnAdapterNobodyHoldsAndTheRecordedRoutesGoAndAreLogged) {
  // addInterface only puts a row in the table, so no process holds this adapter, unlike one made
  // by createAdapter.
  addInterface("Zelmor", "WireGuard Tunnel", kIfTypePropVirtual);  // outlived the run that made it
  const Luid eth = ethernet();
  addRoute(eth, "198.51.100.7/32", "192.168.1.1", 0);
  // Being in the route table is not enough: the route is removed because the record names the same
  // interface, destination and gateway.
  PinnedRecord::add({eth, *IpPrefix::parse("198.51.100.7/32"), *IpAddress::parse("192.168.1.1")});
  removeLeftovers(network, driver);
  EXPECT_FALSE(adapterLUID(network).has_value());
  for (const RouteRow& row : network.routes(Family::v4).value())
    EXPECT_NE(row.destination.toString(), "198.51.100.7/32");
  EXPECT_EQ(logMessages(), (Lines{"left over from an earlier run: removed the adapter \"Zelmor\"",
                                  "left over from an earlier run: removed 1 pinned route(s)"}));
}

TEST_F(LeftoversTest, AnAdapterALiveProcessHoldsStaysAndNothingIsLogged) {
  // createAdapter leaves the adapter held while the test runs, which is what keeps removeLeftovers
  // away from it.
  ASSERT_TRUE(network.createAdapter("Zelmor", "WireGuard Tunnel", 1280).ok());
  removeLeftovers(network, driver);
  EXPECT_TRUE(adapterLUID(network).has_value());
  EXPECT_EQ(logMessages(), Lines{});
}

}  // namespace
}  // namespace brenvik
