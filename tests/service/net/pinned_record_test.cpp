/*
 * Tests the on-disk list of pinned routes, which lets a later start delete routes that an earlier
 * run left in the system. Routes are added to and removed from a JSON file, and removeLeftovers
 * compares that file with the route table, deletes the exact matches and returns how many it
 * deleted. The tests cover the file's life, near matches, unusable files and a deletion that
 * fails.
 */
#include "service/net/pinned_record.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/service/sim_network_fixture.h"

namespace brenvik {
namespace {

class PinnedRecordTest : public testing::SimNetworkFixture {
protected:
  std::string recordPath() const { return logFolder() + "/pinned-routes.json"; }
  // Looks at IPv4 routes only and ignores the interface, so a match may sit on any of them.
  bool inTable(const std::string& destination, const std::string& gateway) {
    for (const RouteRow& row : network.routes(Family::v4).value()) {
      if (row.destination.toString() == destination && row.nextHop.toString() == gateway) return true;
    }
    return false;
  }
  // The parse results are used unchecked, so both texts must be valid.
  static PinnedRecord::Route route(Luid luid, const std::string& destination, const std::string& gateway) {
    return {luid, *IpPrefix::parse(destination), *IpAddress::parse(gateway)};
  }
};

TEST_F(PinnedRecordTest, KeepsEachRouteOnceUntilItIsRemovedAndLeavesNoFileWhenEmpty) {
  const Luid eth = ethernet();
  const auto first = route(eth, "198.51.100.7/32", "192.168.1.1");
  const auto second = route(eth, "2001:db8::7/128", "fe80::1");
  PinnedRecord::add(first);
  PinnedRecord::add(second);
  // Adding a route twice must not store it twice, or the single remove below would leave a copy
  // behind.
  PinnedRecord::add(first);
  EXPECT_EQ(PinnedRecord::routes(), (std::vector<PinnedRecord::Route>{first, second}));
  PinnedRecord::remove(first);
  EXPECT_EQ(PinnedRecord::routes(), (std::vector<PinnedRecord::Route>{second}));
  PinnedRecord::remove(second);
  EXPECT_TRUE(PinnedRecord::routes().empty());
  // An empty list could also come from an empty file, so the file itself is checked too.
  EXPECT_FALSE(std::filesystem::exists(recordPath()));
}

TEST_F(PinnedRecordTest, AtStartOnlyRoutesThatStillMatchTheRecordAreRemoved) {
  const Luid eth = ethernet();
  const Luid wifi = addInterface("Wi-Fi", "wireless", kIfTypeWireless);
  addRoute(eth, "198.51.100.7/32", "192.168.1.1", 0);  // as the earlier run left it
  // Differs from its recorded route in the gateway only, and the next one in the interface only.
  addRoute(eth, "198.51.100.8/32", "192.168.1.254", 0);
  addRoute(wifi, "198.51.100.9/32", "192.168.1.1", 0);
  struct Case {
    PinnedRecord::Route recorded;
    const char* destination;  // what the table holds for it, if anything
    const char* gateway;
    bool inTableAfter;
  };
  const Case cases[] = {
      {route(eth, "198.51.100.7/32", "192.168.1.1"), "198.51.100.7/32", "192.168.1.1", false},
      // The same destination through another gateway, or on another interface, is not the recorded one.
      {route(eth, "198.51.100.8/32", "192.168.1.1"), "198.51.100.8/32", "192.168.1.254", true},
      {route(eth, "198.51.100.9/32", "192.168.1.1"), "198.51.100.9/32", "192.168.1.1", true},
      // Gone already: nothing to do.
      {route(eth, "203.0.113.5/32", "192.168.1.1"), "203.0.113.5/32", "192.168.1.1", false},
  };
  for (const Case& c : cases)
    PinnedRecord::add(c.recorded);
  // Four routes are recorded, but just the first agrees in interface, destination and gateway, so
  // the count is 1. Neither the two near matches nor the one already gone is counted.
  EXPECT_EQ(PinnedRecord::removeLeftovers(network), 1);
  for (const Case& c : cases)
    EXPECT_EQ(inTable(c.destination, c.gateway), c.inTableAfter) << c.destination;
  // Entries that matched nothing are dropped as well; only a failed deletion keeps an entry for
  // later.
  EXPECT_TRUE(PinnedRecord::routes().empty());
  EXPECT_EQ(PinnedRecord::removeLeftovers(network), 0) << "the record went with the routes";
}

TEST_F(PinnedRecordTest, ARecordThatDoesNotReadRemovesNothing) {
  const Luid eth = ethernet();
  addRoute(eth, "198.51.100.7/32", "192.168.1.1", 0);
  // The LUID is stored as a plain decimal number; one record below puts it in quotes and must be
  // refused for that.
  const std::string luid = std::to_string(eth);
  // Each record has one thing wrong: its syntax, its shape, a field's type or content, extreme
  // nesting or its size. Several name the real route otherwise correctly, so accepting them would
  // delete it. The last is valid JSON padded with 100 KB of spaces, which leaves size as the only
  // ground for refusing it.
  const std::string records[] = {
      "not json",
      "[1,2]",
      R"({"routes":{}})",
      // The default route through the real gateway: a record may only ever name host routes.
      R"({"routes":[{"luid":)" + luid + R"(,"destination":"0.0.0.0/0","gateway":"192.168.1.1"}]})",
      R"({"routes":[{"luid":")" + luid + R"(","destination":"198.51.100.7/32","gateway":"192.168.1.1"}]})",
      R"({"routes":[{"luid":)" + luid + R"(,"destination":"198.51.100.7","gateway":"192.168.1.1"}]})",
      R"({"routes":[{"luid":)" + luid + R"(,"destination":"198.51.100.7/32","gateway":"x"}]})",
      std::string(20000, '[') + std::string(20000, ']'),
      // Far larger than any record the service writes.
      R"({"routes":[{"luid":)" + luid + R"(,"destination":"198.51.100.7/32","gateway":"192.168.1.1"}]})" +
          std::string(100 * 1024, ' '),
  };
  for (const std::string& record : records) {
    std::filesystem::create_directories(logFolder());
    testing::writeFileText(recordPath(), record);
    EXPECT_EQ(PinnedRecord::removeLeftovers(network), 0) << record.substr(0, 80);
    // Two routes are watched because one record names the seeded default route, whose removal
    // would cut the machine off.
    EXPECT_TRUE(inTable("0.0.0.0/0", "192.168.1.1"));
    EXPECT_TRUE(inTable("198.51.100.7/32", "192.168.1.1")) << record.substr(0, 80);
  }
}

TEST_F(PinnedRecordTest, ARouteThatCannotBeDeletedStaysRecordedForTheNextStart) {
  const Luid eth = ethernet();
  addRoute(eth, "198.51.100.7/32", "192.168.1.1", 0);
  const auto recorded = route(eth, "198.51.100.7/32", "192.168.1.1");
  PinnedRecord::add(recorded);
  // With the deletion failing, the route stays in the table, so its entry has to stay too or no
  // later start would know of it.
  addFault("deleteRoute", "access denied");
  EXPECT_EQ(PinnedRecord::removeLeftovers(network), 0);
  EXPECT_EQ(PinnedRecord::routes(), (std::vector<PinnedRecord::Route>{recorded}));
  EXPECT_EQ(logMessages(),
            (std::vector<std::string>{
                "left over from an earlier run: pinned route 198.51.100.7/32 NOT removed: access denied"}));
  ASSERT_TRUE(network.clearFaults());
  // The entry kept from the failed attempt is enough for the second one to succeed, without adding
  // it again.
  EXPECT_EQ(PinnedRecord::removeLeftovers(network), 1);
  EXPECT_FALSE(inTable("198.51.100.7/32", "192.168.1.1"));
}

}  // namespace
}  // namespace brenvik
