/*
 * Drives the static server catalogue with scripted HTTP answers, a fake clock and a preference
 * store, and checks what it holds, returns and stores. A refresh filters the answer and, if
 * servers remain to show, replaces both the held list and its stored text; a load rebuilds the
 * same state from the store. Marks for working and failed hosts go to a separate stored record,
 * which ordering, the default server and the resolving of an earlier pick then consult. Because
 * the catalogue's state is static, tests that imitate a restart call reset first and load second.
 */
#include "core/servers/server_catalog.h"

#include <QFile>
#include <ostream>

#include "core/servers/server_list_error.h"
#include "tests/core/servers/servers_fixture.h"
#include "tests/support/param_name.h"

namespace {

using namespace std::chrono_literals;
using zelmor::Preferences;
using zelmor::Region;
using zelmor::RegionalAccess;
using zelmor::Server;
using zelmor::ServerCatalog;
using zelmor::ServerFlags;
using zelmor::ServerListError;
using zelmor::ServerPtr;
using zelmor::testing::FakeHttpClient;
using zelmor::testing::TaskProbe;

class ServerCatalogTest : public zelmor::testing::ServersFixture {
protected:
  // The catalogue reads the preference store while loading, so the base fixture's set-up has to
  // come first. Tests therefore begin with a loaded catalogue; one that needs the state before
  // loading resets it again.
  void SetUp() override {
    ServersFixture::SetUp();
    ServerCatalog::load();
  }

  // Searches the visible list only, so a hidden or missing host gives a null pointer. Tests
  // dereference the result directly and must name a host that is currently listed.
  static ServerPtr named(const QString& host) {
    for (const ServerPtr& server : ServerCatalog::servers())
      if (server->hostname == host) return server;
    return nullptr;
  }

  // Three visible servers in three cities. Many tests recognise this list by its size of 3, so
  // adding an entry here changes their expected counts.
  const Json _list = Json::array(
      {server("fra1", "Frankfurt"), server("ams1", "Amsterdam", "NL"), server("lon1", "London", "GB")});
};

TEST_F(ServerCatalogTest, AnAppliedFetchKeepsTheVisibleServersAndStoresTheAnswerAsReceived) {
  // Mixes two usable entries with ones to drop: a number, a text, an object without a hostname,
  // and awg1, which has only an awg block. max1 is usable but hidden, so it stays out of the
  // visible list and becomes the maximum security server instead.
  const QByteArray body = R"([{"hostname":"fra1","country":"DE","location":"Frankfurt",
    "vless":{"port":443,"uuid":"u","sni":"s","publicKey":"k"}}, 7, "text", {"country":"DE"},
    {"hostname":"awg1","country":"DE","location":"Berlin","awg":{"port":51820,"publicKey":"k"}},
    {"hostname":"max1","country":"CH","location":"Zurich","hidden":true,
     "vless":{"port":443,"uuid":"u","sni":"s","publicKey":"k"}},
    {"hostname":"hy1","country":"NL","location":"Amsterdam","hysteria2":{"port":8443,"password":"p"}}])";
  answer(body);
  EXPECT_TRUE(finish(ServerCatalog::refresh()));
  EXPECT_EQ(hosts(ServerCatalog::servers()), (QStringList{QStringLiteral("fra1"), QStringLiteral("hy1")}));
  EXPECT_EQ(host(ServerCatalog::maxSecurityServer()), QStringLiteral("max1"));
  EXPECT_EQ(ServerCatalog::fetchedAt(), _clock.now());
  EXPECT_EQ(ServerCatalog::listAge(), 0ms);
  // The text is stored as it arrived, dropped entries included, and not as a dump of the parsed
  // servers. A later load therefore has to filter it again, which the second half of this test
  // relies on.
  EXPECT_EQ(Preferences::textValue(QStringLiteral("servers.list")), QString::fromUtf8(body));
  EXPECT_EQ(Preferences::intValue(QStringLiteral("servers.listFetchedAt")), nowMs());
  EXPECT_EQ(_http->sentUrls().front(), firstBase + QStringLiteral("/config/list"));

  // The next start has the same list at once, with its time.
  _clock.advance(90s);
  // Dropping the memory state proves that the list and its time come back from the store: the age
  // of 90 s is the advanced clock minus the stored fetch time.
  ServerCatalog::resetForTesting();
  ServerCatalog::load();
  EXPECT_EQ(hosts(ServerCatalog::servers()), (QStringList{QStringLiteral("fra1"), QStringLiteral("hy1")}));
  EXPECT_EQ(host(ServerCatalog::maxSecurityServer()), QStringLiteral("max1"));
  EXPECT_EQ(ServerCatalog::listAge(), 90s);
}

TEST_F(ServerCatalogTest, HiddenServersOnlyAreNotAppliedByAFetchButAreByALoad) {
  // No entry here is visible, so as an answer the list would leave the user nothing to pick from.
  // The same content is tried below through the store, where it is accepted.
  const Json hiddenOnly = Json::array({server("max1", "Zurich", "CH", {{"hidden", true}}),
                                       server("max2", "Geneva", "CH", {{"hidden", true}}),
                                       hysteriaOnly("hid3", "Basel", {{"hidden", true}})});
  storeList(_list, nowMs());
  answer(text(hiddenOnly));
  // True means that a usable list is held afterwards, not that this answer was applied. The
  // unchanged stored text below shows that the answer was turned down.
  EXPECT_TRUE(finish(ServerCatalog::refresh()));  // the held list stays
  EXPECT_EQ(hosts(ServerCatalog::servers()).size(), 3);
  EXPECT_EQ(ServerCatalog::maxSecurityServer(), nullptr);
  EXPECT_EQ(Preferences::textValue(QStringLiteral("servers.list")), QString::fromStdString(_list.dump()));

  storeList(hiddenOnly);
  EXPECT_TRUE(ServerCatalog::servers().empty());
  EXPECT_EQ(host(ServerCatalog::maxSecurityServer()), QStringLiteral("max1"));  // the first of two
  // The list was stored without a fetch time, and loading does not make one up.
  EXPECT_EQ(ServerCatalog::fetchedAt(), std::nullopt);
}

TEST_F(ServerCatalogTest, AServerWithAmneziaWgAloneIsNeverListedNorMaxSecurity) {
  Json awgOnly = server("awg1", "Berlin", "DE", {{"hidden", true}});
  // Without its vless block the entry offers AmneziaWG as its only protocol. The visible twin is
  // copied after this change, so that it differs just in hostname and in not being hidden.
  awgOnly.erase("vless");
  awgOnly["awg"] = {{"port", 51820}, {"publicKey", "k"}};
  Json visibleAwg = awgOnly;
  visibleAwg["hostname"] = "awg2";
  visibleAwg.erase("hidden");
  // The hidden awg1 stands before max1. Taking the first hidden server without looking at its
  // protocols would pick awg1, so the order of this array matters.
  answer(text(Json::array({awgOnly, visibleAwg, server("fra1", "Frankfurt"),
                           server("max1", "Zurich", "CH", {{"hidden", true}})})));
  EXPECT_TRUE(finish(ServerCatalog::refresh()));
  EXPECT_EQ(hosts(ServerCatalog::servers()), QStringList{QStringLiteral("fra1")});
  EXPECT_EQ(host(ServerCatalog::maxSecurityServer()), QStringLiteral("max1"));
}

// One refused answer. The name becomes part of the test's name and of its printed parameter.
struct BadBody {
  const char* name;
  QByteArray body;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it in place of a raw dump
// of the struct, so it must stay in the same namespace as the type.
void PrintTo(const BadBody& body, std::ostream* out) {
  *out << body.name;
}

class ServerCatalogBadBodyTest : public ServerCatalogTest, public ::testing::WithParamInterface<BadBody> {};

// Runs the same bad answer twice, first with nothing held and then over a stored list. Only the
// return value differs: false without a list to fall back on, true with one.
TEST_P(ServerCatalogBadBodyTest, IsAFailedRefreshThatKeepsTheHeldList) {
  answer(GetParam().body);
  EXPECT_FALSE(finish(ServerCatalog::refresh()));  // nothing held
  EXPECT_FALSE(Preferences::contains(QStringLiteral("servers.list")));

  // The time is 3,600,000 ms back, so an age of exactly one hour afterwards shows that a refused
  // answer does not renew the fetch time.
  storeList(_list, nowMs() - 3'600'000);
  EXPECT_TRUE(finish(ServerCatalog::refresh()));
  EXPECT_EQ(hosts(ServerCatalog::servers()).size(), 3);
  EXPECT_EQ(ServerCatalog::listAge(), 1h);
  EXPECT_EQ(Preferences::textValue(QStringLiteral("servers.list")), QString::fromStdString(_list.dump()));
  // One request for each of the two refreshes: a base that answers with a bad body is not followed
  // by an attempt at another one.
  EXPECT_EQ(requests(), 2u);
}

// The bodies fail at different stages. Some do not parse, such as the HTML page, the cut-off array
// and the empty body; others are valid JSON but have the wrong shape or hold no usable server. The
// deep one is well formed, with 200 arrays opened and closed again, yet it has to end as an
// ordinary failed refresh too.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ServerCatalogBadBodyTest,
    ::testing::Values(BadBody{"NotJson", "<html>blocked</html>"}, BadBody{"AnObject", R"({"servers":[]})"},
                      BadBody{"EmptyArray", "[]"}, BadBody{"NoServerStands", R"([1, {"hostname":"x"}])"},
                      BadBody{"CutShort", R"([{"hostname":"fra1","country":"DE",)"},
                      BadBody{"NestedTooDeep", QByteArray(200, '[') + QByteArray(200, ']')},
                      BadBody{"Empty", ""}),
    [](const auto& info) { return zelmor::testing::paramName(info.param.name); });

TEST_F(ServerCatalogTest, AnAnswerThatIsNotUtf8FailsTheFetchForEveryCallerThatJoinedIt) {
  // C3 opens a two-byte sequence and needs a continuation byte from 80 to BF, but 28 follows. The
  // delay of one second keeps the request in flight long enough for the second caller to join.
  _http->script(firstBase, {FakeHttpClient::answer(200, "[\"\xC3\x28\"]", 1s)});
  TaskProbe<bool> first(ServerCatalog::refreshServers(300s));
  TaskProbe<bool> second(ServerCatalog::refresh());
  // Jumps the fake clock from one pending timer to the next until both tasks end. The second
  // condition stops the loop when no timer is left, so a stuck task fails the assertions below and
  // does not hang the test.
  while (!(first.done() && second.done()) && _clock.advanceToNext()) {
  }
  ASSERT_TRUE(first.failed());
  ASSERT_TRUE(second.failed());
  // Invalid UTF-8 ends the task with an exception, unlike the bad bodies above, which give false.
  // Both callers must receive it, although there was just one request.
  EXPECT_THROW(std::rethrow_exception(first.error()), ServerListError);
  EXPECT_THROW(std::rethrow_exception(second.error()), ServerListError);
  EXPECT_EQ(requests(), 1u);
  EXPECT_FALSE(Preferences::contains(QStringLiteral("servers.list")));
  EXPECT_TRUE(ServerCatalog::servers().empty());

  // The fetch is over: the next refresh asks again.
  answer(text(_list));
  // A maximum age does not prevent this fetch, because the held list is still empty. A failed
  // fetch left registered as running would instead be joined here, and the count would stay at 1.
  EXPECT_TRUE(finish(ServerCatalog::refreshServers(300s)));
  EXPECT_EQ(requests(), 2u);
  EXPECT_EQ(hosts(ServerCatalog::servers()).size(), 3);
}

TEST_F(ServerCatalogTest, EncodedSurrogatesAndOverlongFormsAreNotUtf8) {
  // ED A0 80 would decode to U+D800, a surrogate, and C0 AF is a two-byte spelling of the slash,
  // U+002F. Both follow the bit pattern of UTF-8 but are forbidden by it, so a check of lead and
  // continuation bytes alone would let them through.
  for (const QByteArray& body : {QByteArray("[\"\xED\xA0\x80\"]"), QByteArray("[\"\xC0\xAF\"]")}) {
    answer(body);
    TaskProbe<bool> refresh(ServerCatalog::refresh());
    while (!refresh.done() && _clock.advanceToNext()) {
    }
    // The message shows the bytes in hex, since they are not printable as text.
    EXPECT_TRUE(refresh.failed()) << body.toHex().toStdString();
  }
}

TEST_F(ServerCatalogTest, ARefreshDuringAFetchJoinsIt) {
  _http->script(firstBase, {FakeHttpClient::answer(200, text(_list), 1s)});
  TaskProbe<bool> first(ServerCatalog::refreshServers(300s));
  // Half of the answer's delay has passed, so the first fetch is certainly still running when the
  // second call comes.
  _clock.advance(500ms);
  TaskProbe<bool> joined(ServerCatalog::refresh());
  // Waits for the joined task only; the first one has to be finished by then as well, because both
  // hang on the same answer.
  while (!joined.done() && _clock.advanceToNext()) {
  }
  EXPECT_EQ(first.value(), true);
  EXPECT_EQ(joined.value(), true);
  EXPECT_EQ(requests(), 1u);
}

TEST_F(ServerCatalogTest, AYoungNonEmptyListIsServedWithoutAFetch) {
  answer(text(_list));
  EXPECT_TRUE(finish(ServerCatalog::refreshServers(300s)));  // an empty list fetches
  EXPECT_EQ(requests(), 1u);
  // At 200 s the list is younger than 300 s and is served as held. That must leave the fetch time
  // alone: the next 100 s then bring the age to exactly 300 s, where the comparison is strict and
  // a new request goes out.
  _clock.advance(200s);
  EXPECT_TRUE(finish(ServerCatalog::refreshServers(300s)));
  EXPECT_EQ(requests(), 1u);
  _clock.advance(100s);  // exactly the maximum age: no longer younger
  EXPECT_TRUE(finish(ServerCatalog::refreshServers(300s)));
  EXPECT_EQ(requests(), 2u);
  EXPECT_TRUE(finish(ServerCatalog::refresh()));  // no maximum age: always fetches
  EXPECT_EQ(requests(), 3u);

  // A young but empty list is fetched.
  storeList(Json::array(), nowMs());
  EXPECT_TRUE(finish(ServerCatalog::refreshServers(300s)));
  EXPECT_EQ(requests(), 4u);
}

TEST_F(ServerCatalogTest, AListStoredAheadOfTheClockCountsAsStale) {
  answer(text(_list));
  EXPECT_TRUE(finish(ServerCatalog::refresh()));
  EXPECT_EQ(requests(), 1u);
  // The clock goes back an hour: the fetch time now lies ahead of it.
  _clock.setNow(_clock.now().addSecs(-3600));
  // The age is the clock minus the fetch time and may be negative. A plain test for less than 300
  // s would call this list young for a whole hour, until the clock caught up, so a negative age
  // has to count as stale.
  EXPECT_EQ(ServerCatalog::listAge(), -1h);
  EXPECT_TRUE(finish(ServerCatalog::refreshServers(300s)));
  EXPECT_EQ(requests(), 2u);
  EXPECT_EQ(ServerCatalog::listAge(), 0ms);
  // The second fetch stamped the list with the set-back clock, so its age is 0 and no third
  // request follows.
  EXPECT_TRUE(finish(ServerCatalog::refreshServers(300s)));
  EXPECT_EQ(requests(), 2u);

  // The same after a start that finds a time from the future in the store.
  storeList(_list, nowMs() + 60'000);
  EXPECT_EQ(ServerCatalog::listAge(), -1min);
  EXPECT_TRUE(finish(ServerCatalog::refreshServers(300s)));
  EXPECT_EQ(requests(), 3u);
}

TEST_F(ServerCatalogTest, AStoreThatRefusesWritesStillServesTheListFromMemory) {
  // A file where the store's folder should be: nothing can be written.
  QFile blocker(_dir.filePath(QStringLiteral("blocker")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // The store is switched first; the catalogue is then reset and loaded so that it works on the
  // new, unwritable path and keeps nothing from the old one.
  Preferences::resetForTesting(_dir.filePath(QStringLiteral("blocker/preferences.json")));
  ServerCatalog::resetForTesting();
  ServerCatalog::load();

  answer(text(_list));
  EXPECT_TRUE(finish(ServerCatalog::refresh()));
  EXPECT_EQ(hosts(ServerCatalog::servers()).size(), 3);
  EXPECT_FALSE(QFile::exists(_dir.filePath(QStringLiteral("blocker/preferences.json"))));
  // Ten seconds are well inside the 300 s, so the list and its fetch time must both have survived
  // in memory for no second request to go out.
  _clock.advance(10s);
  EXPECT_TRUE(finish(ServerCatalog::refreshServers(300s)));
  EXPECT_EQ(requests(), 1u);
  // The health record has to work from memory too. The mark decides the result here, since lon1 is
  // the last of the three servers.
  ServerCatalog::markWorking(*named(QStringLiteral("lon1")));
  EXPECT_EQ(host(ServerCatalog::defaultServer()), QStringLiteral("lon1"));
}

TEST_F(ServerCatalogTest, NoAnswerKeepsTheHeldList) {
  EXPECT_FALSE(finish(ServerCatalog::refresh()));  // every base refuses
  storeList(_list);
  EXPECT_TRUE(finish(ServerCatalog::refresh()));
  EXPECT_EQ(hosts(ServerCatalog::servers()).size(), 3);
  // Neither the load nor the failed refresh supplies a time: only an applied fetch sets one, and
  // without it there is no age either.
  EXPECT_EQ(ServerCatalog::fetchedAt(), std::nullopt);
  EXPECT_EQ(ServerCatalog::listAge(), std::nullopt);
}

TEST_F(ServerCatalogTest, EveryAppliedFetchPrefetchesTheFlagsThatDoNotShipButALoadDoesNot) {
  // Three cases in one list: Germany's flag ships with the app, Sweden's does not, and Japan's
  // does not either but belongs to a hidden server. Sweden is written as a name to show that the
  // country need not be a code.
  const Json list =
      Json::array({server("fra1", "Frankfurt", "DE", {{"flag", "/flags/de.png"}}),
                   server("sto1", "Stockholm", "Sweden", {{"flag", "/flags/se.png"}}),
                   server("hid1", "Kyoto", "JP", {{"flag", "/flags/jp.png"}, {"hidden", true}})});
  storeList(list);
  EXPECT_TRUE(ServerFlags::_triedDisk().isEmpty());
  answer(text(list));
  EXPECT_TRUE(finish(ServerCatalog::refresh()));
  // Only the Swedish path was tried. The answer equals the list already held, so the prefetch
  // depends on a fetch being applied and not on the list having changed.
  EXPECT_EQ(ServerFlags::_triedDisk(), QSet<QString>{QStringLiteral("/flags/se.png")});
}

TEST_F(ServerCatalogTest, BeforeLoadTheHealthRecordIsEmptyAndMarksAreDropped) {
  Preferences::setText(QStringLiteral("serverHealth.failed"), QStringLiteral(R"({"fra1": 1772625600})"));
  Preferences::setText(QStringLiteral("serverHealth.lastWorking"), QStringLiteral("ams1"));
  // Leaves the catalogue unloaded while the store already holds a record, so empty results below
  // can only come from the missing load.
  ServerCatalog::resetForTesting();
  EXPECT_TRUE(ServerCatalog::recentlyFailed().isEmpty());
  EXPECT_EQ(ServerCatalog::lastWorkingHost(), std::nullopt);
  zelmor::Server lon;
  lon.hostname = QStringLiteral("lon1");
  // Accepting the mark now would replace the stored host before it was ever read. The store must
  // therefore still say ams1 afterwards.
  ServerCatalog::markWorking(lon);
  EXPECT_EQ(Preferences::textValue(QStringLiteral("serverHealth.lastWorking")), QStringLiteral("ams1"));

  ServerCatalog::load();
  EXPECT_EQ(ServerCatalog::recentlyFailed(), QSet<QString>{QStringLiteral("fra1")});
  EXPECT_EQ(ServerCatalog::lastWorkingHost(), QStringLiteral("ams1"));
}

TEST_F(ServerCatalogTest, AFailureCountsForSixHoursInWholeSeconds) {
  storeList(_list);
  // The 750 ms make the rounding visible: the failure is stored as 12:00:00, so it stops counting
  // at 18:00:00.000 and not at 18:00:00.750.
  _clock.setNow(QDateTime(QDate(2026, 3, 4), QTime(12, 0, 0, 750), Qt::UTC));
  const qint64 failedAt = _clock.now().toSecsSinceEpoch();
  ServerCatalog::markFailed(*named(QStringLiteral("fra1")));
  const Json stored =
      Json::parse(Preferences::textValue(QStringLiteral("serverHealth.failed"))->toStdString());
  EXPECT_EQ(stored, (Json{{"fra1", failedAt}}));  // the fraction cut off
  EXPECT_EQ(ServerCatalog::recentlyFailed(), QSet<QString>{QStringLiteral("fra1")});

  // Six hours after the whole second it was stored as, it no longer counts.
  _clock.setNow(QDateTime::fromSecsSinceEpoch(failedAt + 21'600, Qt::UTC).addMSecs(-1));
  EXPECT_EQ(ServerCatalog::recentlyFailed(), QSet<QString>{QStringLiteral("fra1")});
  _clock.setNow(QDateTime::fromSecsSinceEpoch(failedAt + 21'600, Qt::UTC));
  EXPECT_TRUE(ServerCatalog::recentlyFailed().isEmpty());
  // It stays on record until the host works again.
  EXPECT_TRUE(
      Preferences::textValue(QStringLiteral("serverHealth.failed"))->contains(QStringLiteral("fra1")));
  // A second failure, recorded six hours later, shows that marking fra1 as working removes its own
  // entry and leaves the others in place.
  ServerCatalog::markFailed(*named(QStringLiteral("ams1")));
  ServerCatalog::markWorking(*named(QStringLiteral("fra1")));
  EXPECT_EQ(Json::parse(Preferences::textValue(QStringLiteral("serverHealth.failed"))->toStdString()),
            (Json{{"ams1", failedAt + 21'600}}));
  EXPECT_EQ(ServerCatalog::lastWorkingHost(), QStringLiteral("fra1"));
}

// A raw text for the stored failure record, with the hosts that must be read from it as recently
// failed.
struct FailureText {
  const char* name;
  const char* stored;
  QSet<QString> recent;
};

void PrintTo(const FailureText& text, std::ostream* out) {
  *out << text.name << ' ' << text.stored;
}

class ServerCatalogFailureTextTest : public ServerCatalogTest,
                                     public ::testing::WithParamInterface<FailureText> {};

// The text is written after the catalogue was loaded and still takes effect, so the record is read
// from the store when asked for. An unreadable text counts as no failures and must not block the
// next mark.
TEST_P(ServerCatalogFailureTextTest, ReadsAsAMapOfWholeSecondsOrAsEmpty) {
  // Now is 1772625600 s; one minute before it is 1772625540.
  Preferences::setText(QStringLiteral("serverHealth.failed"), QString::fromUtf8(GetParam().stored));
  EXPECT_EQ(ServerCatalog::recentlyFailed(), GetParam().recent);
  // The next write replaces what could not be read.
  ServerCatalog::markFailed(*Server::fromJson(server("new1", "Paris")));
  const Json stored =
      Json::parse(Preferences::textValue(QStringLiteral("serverHealth.failed"))->toStdString());
  EXPECT_TRUE(stored.is_object());
  EXPECT_EQ(stored.at("new1"), 1772625600);
}

// In ARealCutToAnInteger the value is cut to 1772604000, and adding 21,600 gives 1772625600, which
// is now: just expired. Uncut, it would still count for 0.99 s. In ATextValue and Nested a single
// value of the wrong type voids the whole map, so even the valid entry for a is lost.
INSTANTIATE_TEST_SUITE_P(
    Texts, ServerCatalogFailureTextTest,
    ::testing::Values(FailureText{"Numbers",
                                  R"({"a": 1772625540, "b": 1772625540.9, "old": 1700000000})",
                                  {QStringLiteral("a"), QStringLiteral("b")}},
                      FailureText{"ARealCutToAnInteger", R"({"a": 1772604000.99})", {}},
                      FailureText{"NotJson", "{a:", {}}, FailureText{"AList", "[1772625540]", {}},
                      FailureText{"ATextValue", R"({"a": 1772625540, "b": "1772625540"})", {}},
                      FailureText{"Nested", R"({"a": {"b": 1}})", {}}),
    [](const auto& info) { return zelmor::testing::paramName(info.param.name); });

TEST_F(ServerCatalogTest, OrderedPutsTheLastWorkingHostFirstAmongTheHealthyOnes) {
  storeList(Json::array({server("a", "Frankfurt"), server("b", "Amsterdam", "NL"),
                         server("c", "London", "GB"), server("d", "Paris", "FR")}));
  const std::vector<ServerPtr> list = ServerCatalog::servers();
  EXPECT_EQ(hosts(ServerCatalog::ordered(list)), (QStringList{QStringLiteral("a"), QStringLiteral("b"),
                                                              QStringLiteral("c"), QStringLiteral("d")}));
  // The last working host moves to the front while the others keep their order from the list.
  ServerCatalog::markWorking(*list[2]);
  EXPECT_EQ(hosts(ServerCatalog::ordered(list)), (QStringList{QStringLiteral("c"), QStringLiteral("a"),
                                                              QStringLiteral("b"), QStringLiteral("d")}));
  // b fails before a, yet a comes first in the failed part: that part keeps the order of the list
  // and not the order of the failures.
  ServerCatalog::markFailed(*list[1]);
  ServerCatalog::markFailed(*list[0]);
  EXPECT_EQ(hosts(ServerCatalog::ordered(list)), (QStringList{QStringLiteral("c"), QStringLiteral("d"),
                                                              QStringLiteral("a"), QStringLiteral("b")}));
  ServerCatalog::markWorking(*list[3]);
  ServerCatalog::markFailed(*list[3]);  // the last working host failed since: it stays in the failed part
  EXPECT_EQ(hosts(ServerCatalog::ordered(list)), (QStringList{QStringLiteral("c"), QStringLiteral("a"),
                                                              QStringLiteral("b"), QStringLiteral("d")}));
  ServerCatalog::markWorking(*list[2]);  // already first
  EXPECT_EQ(hosts(ServerCatalog::ordered(list)), (QStringList{QStringLiteral("c"), QStringLiteral("a"),
                                                              QStringLiteral("b"), QStringLiteral("d")}));
  EXPECT_TRUE(ServerCatalog::ordered({}).empty());
}

TEST_F(ServerCatalogTest, TheDefaultServerFollowsLastWorkingThenReachabilityThenHubs) {
  EXPECT_EQ(ServerCatalog::defaultServer(), nullptr);
  // Paris and London stand first on purpose, so picking ams1 shows that the order of hub cities
  // counts before the order of the list.
  storeList(Json::array({server("par1", "Paris", "FR"), server("lon1", "London", "GB"),
                         server("ams1", "Amsterdam", "NL"), server("ams2", "Amsterdam", "NL")}));
  EXPECT_EQ(host(ServerCatalog::defaultServer()), QStringLiteral("ams1"));  // Frankfurt has none

  // A restricted region where ams1 and lon1 did not answer.
  Preferences::setText(QStringLiteral("region.country"), QStringLiteral("RU"));
  // The country takes effect through this load. The unreachable hosts are changed several times
  // below without another load, so they are read on each query.
  Region::load();
  Preferences::setTextList(QStringLiteral("region.unreachableHosts"),
                           {QStringLiteral("ams1"), QStringLiteral("lon1")});
  // Without ams1 and lon1 the pool is par1 and ams2, and Amsterdam is a hub.
  EXPECT_EQ(host(ServerCatalog::defaultServer()), QStringLiteral("ams2"));
  // Every server unreachable: the hub order over the whole list.
  Preferences::setTextList(
      QStringLiteral("region.unreachableHosts"),
      {QStringLiteral("ams1"), QStringLiteral("ams2"), QStringLiteral("lon1"), QStringLiteral("par1")});
  EXPECT_EQ(host(ServerCatalog::defaultServer()), QStringLiteral("ams1"));
  // No hub city left in the pool: the first of the pool, healthy ones first.
  Preferences::setTextList(QStringLiteral("region.unreachableHosts"),
                           {QStringLiteral("ams1"), QStringLiteral("ams2"), QStringLiteral("lon1")});
  EXPECT_EQ(host(ServerCatalog::defaultServer()), QStringLiteral("par1"));

  // The last working host wins, even when it failed since.
  ServerCatalog::markWorking(*named(QStringLiteral("lon1")));
  ServerCatalog::markFailed(*named(QStringLiteral("lon1")));
  EXPECT_EQ(host(ServerCatalog::defaultServer()), QStringLiteral("lon1"));
  // A last working host that left the list counts for nothing.
  Preferences::setText(QStringLiteral("serverHealth.lastWorking"), QStringLiteral("gone1"));
  EXPECT_EQ(host(ServerCatalog::defaultServer()), QStringLiteral("par1"));
}

TEST_F(ServerCatalogTest, ResolveGivesTheCurrentServerOfAPickFromEarlier) {
  // The load of 10 marks this as the outdated object; the list below has 50 for the same host.
  const ServerPtr old = Server::fromJson(server("ams1", "Amsterdam", "NL", {{"load", 10}}));
  const ServerPtr hidden = Server::fromJson(server("max1", "Zurich", "CH", {{"hidden", true}}));
  EXPECT_EQ(ServerCatalog::resolve(old), old);  // an empty list: itself
  storeList(Json::array({server("ams2", "Amsterdam", "NL"), server("ams1", "Amsterdam", "NL", {{"load", 50}}),
                         server("ams3", "Amsterdam", "NL"), server("lon1", "London", "GB")}));
  // The hostname decides before the city does: ams2 comes earlier in the list and is in the same
  // city, but it is not the server that was picked.
  EXPECT_EQ(ServerCatalog::resolve(old), named(QStringLiteral("ams1")));
  EXPECT_EQ(ServerCatalog::resolve(old)->load, 50);
  // A hidden server is not in the visible list, so a search would lose the pick; it is returned as
  // it is.
  EXPECT_EQ(ServerCatalog::resolve(hidden), hidden);
  EXPECT_EQ(ServerCatalog::resolve(nullptr), nullptr);

  // This host is not in the list, so its city decides: the first healthy Amsterdam server, which
  // is ams2, and after that one fails, ams1.
  const ServerPtr gone = Server::fromJson(server("ams9", "Amsterdam", "NL"));
  EXPECT_EQ(host(ServerCatalog::resolve(gone)), QStringLiteral("ams2"));
  ServerCatalog::markFailed(*named(QStringLiteral("ams2")));
  EXPECT_EQ(host(ServerCatalog::resolve(gone)), QStringLiteral("ams1"));
  const std::vector<ServerPtr> list = ServerCatalog::servers();
  // Here the failed hosts are passed in and not read from the record. With every Amsterdam host
  // among them, the first of the city is still better than none.
  EXPECT_EQ(host(ServerCatalog::resolveIn(
                list, gone, {QStringLiteral("ams1"), QStringLiteral("ams2"), QStringLiteral("ams3")})),
            QStringLiteral("ams2"));
  // A city without any server gives null and not a server elsewhere, so callers have to handle
  // that.
  EXPECT_EQ(ServerCatalog::resolve(Server::fromJson(server("par1", "Paris", "FR"))), nullptr);
}

TEST_F(ServerCatalogTest, OwnFlagsAreTheSevenCountriesWhoseImagesShip) {
  // Eight spellings for seven countries, since the United Kingdom appears twice. Codes, full names
  // and lower case must all lead to the same shipped image.
  for (const char* country :
       {"DE", "Netherlands", "usa", "UK", "United Kingdom", "Canada", "SG", "Australia"})
    EXPECT_TRUE(ServerCatalog::hasOwnFlag(*Server::fromJson(server("h", "c", country)))) << country;
  // Real countries without a shipped image, an unknown name and an empty one are all answered with
  // false.
  for (const char* country : {"Sweden", "FR", "JP", "Atlantis", ""})
    EXPECT_FALSE(ServerCatalog::hasOwnFlag(*Server::fromJson(server("h", "c", country)))) << country;
}

}  // namespace
