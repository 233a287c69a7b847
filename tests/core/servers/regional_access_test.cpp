/*
 * Checks how RegionalAccess orders hub cities by country and keeps a stored list of hosts that do
 * not answer. In a restricted region, update raises a change counter at once and starts a probe of
 * the VLESS servers; when the probe ends with at least one answer, the list is replaced and the
 * counter rises again. Elsewhere update just empties the list. The tests set country, stored list
 * and connector scripts first, then call update and run virtual time until the probe is over.
 */
#include "core/servers/regional_access.h"

#include "tests/core/servers/servers_fixture.h"

namespace {

using namespace std::chrono_literals;
using zelmor::Preferences;
using zelmor::Region;
using zelmor::RegionalAccess;
using zelmor::RemoteConfig;
using zelmor::Server;
using zelmor::ServerCatalog;
using zelmor::ServerPtr;
using zelmor::testing::FakeTcpConnector;

// The preference that holds the list. Tests write and read it directly, to see what is stored
// apart from what RegionalAccess reports.
const QString unreachableKey = QStringLiteral("region.unreachableHosts");

class RegionalAccessTest : public zelmor::testing::ServersFixture {
protected:
  // The catalog's load also hands the preference store to RegionalAccess. Without it the list
  // would read as empty and writes would be dropped, as the last test shows.
  void SetUp() override {
    ServersFixture::SetUp();
    ServerCatalog::load();
  }

  // The preference must be written before Region::load, which picks the country up from it.
  static void inCountry(const char* code) {
    Preferences::setText(QStringLiteral("region.country"), QString::fromLatin1(code));
    Region::load();
  }

  static qint64 changes() { return RegionalAccess::changed().value(); }
  // The placeholder tells a list that was never stored from one stored empty. Sorting makes the
  // comparison independent of the order in which hosts were saved.
  static QStringList stored() {
    QStringList hosts =
        Preferences::textListValue(unreachableKey).value_or(QStringList{QStringLiteral("<absent>")});
    hosts.sort();
    return hosts;
  }
  static QStringList unreachable() {
    QStringList hosts = RegionalAccess::unreachableHosts().values();
    hosts.sort();
    return hosts;
  }

  // Runs virtual time until the probe under way has ended.
  void finishProbe() {
    // Also stops when no timer is left, so a probe that never ends fails the check below instead
    // of looping forever.
    while (RegionalAccess::isProbing() && _clock.advanceToNext()) {
    }
    EXPECT_FALSE(RegionalAccess::isProbing());
  }

  // A host not named here, and not scripted otherwise, refuses its connects.
  void answering(std::initializer_list<const char*> hosts) {
    for (const char* host : hosts)
      _tcp->script(QString::fromLatin1(host), {FakeTcpConnector::connectsAfter(30ms)});
  }

  // The servers a, b and c have a VLESS endpoint and hy has none, so a full probe covers three of
  // the four.
  const std::vector<ServerPtr> _servers{
      Server::fromJson(server("a", "Frankfurt")), Server::fromJson(server("b", "Amsterdam", "NL")),
      Server::fromJson(hysteriaOnly("hy", "London")), Server::fromJson(server("c", "Paris", "FR"))};
};

TEST_F(RegionalAccessTest, TheHubOrderDependsOnTheCountry) {
  const struct {
    const char* country;
    QStringList hubs;
  } rows[] = {
      {"DE",
       {QStringLiteral("Frankfurt"), QStringLiteral("Amsterdam"), QStringLiteral("London"),
        QStringLiteral("New York"), QStringLiteral("Atlanta"), QStringLiteral("Toronto"),
        QStringLiteral("San Francisco")}},
      {"RU",
       {QStringLiteral("Amsterdam"), QStringLiteral("Frankfurt"), QStringLiteral("London"),
        QStringLiteral("New York"), QStringLiteral("Atlanta"), QStringLiteral("Toronto"),
        QStringLiteral("San Francisco")}},
      {"CN",
       {QStringLiteral("Singapore"), QStringLiteral("San Francisco"), QStringLiteral("Frankfurt"),
        QStringLiteral("Amsterdam"), QStringLiteral("London"), QStringLiteral("New York"),
        QStringLiteral("Atlanta"), QStringLiteral("Toronto")}},
  };
  for (const auto& row : rows) {
    inCountry(row.country);
    EXPECT_EQ(RegionalAccess::hubs(), row.hubs) << row.country;
  }
  // A remote rule that lifts China's restriction lifts its hub order too.
  Preferences::setText(QStringLiteral("remoteConfig"),
                       QStringLiteral(R"({"regions":{"CN":{"ikev2Blocked":false}}})"));
  // The new rule takes effect on load, so the preference has to be set first.
  RemoteConfig::load();
  // The country is still CN from the last row, yet the order is now the one of the DE row.
  EXPECT_EQ(RegionalAccess::hubs(), rows[0].hubs);
}

TEST_F(RegionalAccessTest, RestrictedAndEveryVlessServerAnswersEmptiesTheListAndCountsTwice) {
  inCountry("RU");
  // The host "old" belongs to no server in the list, so an empty result shows that the list is
  // replaced as a whole, not just cleared of hosts that answered.
  Preferences::setTextList(unreachableKey, {QStringLiteral("a"), QStringLiteral("old")});
  answering({"a", "b", "c", "hy"});
  RegionalAccess::update(_servers, false);
  // The first count comes from update itself, before any probe result; the second, below, comes
  // with the new list.
  EXPECT_EQ(changes(), 1);
  EXPECT_TRUE(RegionalAccess::isProbing());
  finishProbe();
  EXPECT_EQ(changes(), 2);
  EXPECT_EQ(stored(), QStringList());
  // The server without a VLESS endpoint is never probed.
  EXPECT_EQ(_tcp->attemptsTo(QStringLiteral("hy")), 0u);
  EXPECT_EQ(_tcp->attempts().size(), 6u);  // two connects each
}

TEST_F(RegionalAccessTest, RestrictedAndNoServerAnswersKeepsTheListAndCountsOnce) {
  inCountry("RU");
  Preferences::setTextList(unreachableKey, {QStringLiteral("a")});
  RegionalAccess::update(_servers, false);  // every connect refused
  finishProbe();
  // With no answer at all the end of the probe is not counted and the list is not written;
  // otherwise it would now hold a, b and c.
  EXPECT_EQ(changes(), 1);
  EXPECT_EQ(stored(), QStringList{QStringLiteral("a")});
}

TEST_F(RegionalAccessTest, RestrictedListsTheVlessServersThatDidNotAnswer) {
  inCountry("CN");
  // Although hy would answer, it plays no part. Server a refuses and c stays silent, and both
  // kinds of failure put a host on the list.
  answering({"b", "hy"});
  _tcp->script(QStringLiteral("c"), {FakeTcpConnector::silent()});
  RegionalAccess::update(_servers, false);
  finishProbe();
  EXPECT_EQ(changes(), 2);
  EXPECT_EQ(stored(), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
  EXPECT_EQ(unreachable(), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
  EXPECT_EQ(_clock.elapsed(), 3s);  // the probes ran together: as long as the silent one
}

TEST_F(RegionalAccessTest, TheRecentlyFailedServersAreProbedLast) {
  inCountry("RU");
  // Marking the first server as failed moves it behind b and c, which keep their order.
  ServerCatalog::markFailed(*_servers[0]);
  RegionalAccess::update(_servers, false);
  finishProbe();
  // Every connect is refused, so each probe ends after one attempt and the attempts show the plain
  // order of the servers.
  ASSERT_EQ(_tcp->attempts().size(), 3u);
  EXPECT_EQ(_tcp->attempts()[0].host, QStringLiteral("b"));
  EXPECT_EQ(_tcp->attempts()[1].host, QStringLiteral("c"));
  EXPECT_EQ(_tcp->attempts()[2].host, QStringLiteral("a"));
}

TEST_F(RegionalAccessTest, AnUpdateDuringAProbeCountsButStartsNoSecondProbe) {
  inCountry("RU");
  // Two connects of 1 s keep the probe running for 2 s, so the update after 500 ms falls in the
  // middle of it.
  _tcp->script(QStringLiteral("a"), {FakeTcpConnector::connectsAfter(1s)});
  RegionalAccess::update(_servers, false);
  _clock.advance(500ms);
  RegionalAccess::update(_servers, false);
  EXPECT_EQ(changes(), 2);
  finishProbe();
  // Two updates and one finished probe make three.
  EXPECT_EQ(changes(), 3);
  EXPECT_EQ(_tcp->attempts().size(), 4u);  // a twice, b and c once each: one probe
  EXPECT_EQ(stored(), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
  // Once it is over, the next update probes again.
  RegionalAccess::update(_servers, false);
  finishProbe();
  // The second probe repeats the same four connects: two to a, one each to b and c.
  EXPECT_EQ(_tcp->attempts().size(), 8u);
}

TEST_F(RegionalAccessTest, TheSkipFlagCountsWithoutAProbe) {
  inCountry("RU");
  // In RU the same call without the flag would start a probe.
  RegionalAccess::update(_servers, true);
  EXPECT_EQ(changes(), 1);
  EXPECT_FALSE(RegionalAccess::isProbing());
  EXPECT_TRUE(_tcp->attempts().empty());
}

TEST_F(RegionalAccessTest, OutsideARestrictedRegionEveryUpdateEmptiesTheList) {
  // The empty text is no country code; it selects the branch that removes the preference.
  for (const char* country : {"DE", ""}) {
    if (*country) {
      inCountry(country);
    } else {
      Preferences::remove(QStringLiteral("region.country"));  // no country at all: the locale has none
      Region::load();
    }
    // Filled again in each round, since the update before has emptied it.
    Preferences::setTextList(unreachableKey, {QStringLiteral("a")});
    RegionalAccess::update(_servers, false);
    EXPECT_EQ(stored(), QStringList()) << country;
  }
  // Emptying the list this way does not raise the counter.
  EXPECT_EQ(changes(), 0);
  EXPECT_TRUE(_tcp->attempts().empty());

  // The default server then ignores reachability and follows the hubs.
  storeList(Json::array({server("c", "Paris", "FR"), server("a", "Frankfurt")}));
  // Paris is in none of the hub orders above, so Frankfurt wins although it comes second in the
  // stored list.
  EXPECT_EQ(ServerCatalog::defaultServer()->hostname, QStringLiteral("a"));
}

TEST_F(RegionalAccessTest, AnUpdateWithNoServersDoesNothingAtAll) {
  inCountry("RU");
  Preferences::setTextList(unreachableKey, {QStringLiteral("a")});
  // In a restricted region an empty server list starts no probe and counts nothing. The DE call
  // below does not even empty the stored list.
  RegionalAccess::update({}, false);
  inCountry("DE");
  RegionalAccess::update({}, false);
  EXPECT_EQ(changes(), 0);
  EXPECT_FALSE(RegionalAccess::isProbing());
  EXPECT_EQ(stored(), QStringList{QStringLiteral("a")});
}

TEST_F(RegionalAccessTest, BeforeTheStoreIsHandedOverReadsAreEmptyAndWritesDropped) {
  Preferences::setTextList(unreachableKey, {QStringLiteral("a")});
  // Takes the store away from RegionalAccess only; the list set above stays in the preferences.
  RegionalAccess::resetForTesting();
  EXPECT_TRUE(RegionalAccess::unreachableHosts().isEmpty());
  inCountry("DE");
  RegionalAccess::update(_servers, false);
  // With the store at hand, this update would have emptied the list.
  EXPECT_EQ(stored(), QStringList{QStringLiteral("a")});
  inCountry("RU");
  answering({"b"});
  RegionalAccess::update(_servers, false);
  finishProbe();
  // The DE update counts nothing and the RU one counts at its start and at the end of its probe,
  // even though the new list, a and c, could not be written.
  EXPECT_EQ(changes(), 2);
  EXPECT_EQ(stored(), QStringList{QStringLiteral("a")});

  ServerCatalog::load();  // hands the store over
  EXPECT_EQ(unreachable(), QStringList{QStringLiteral("a")});
}

}  // namespace
