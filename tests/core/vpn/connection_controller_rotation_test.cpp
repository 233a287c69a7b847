// The run between servers on virtual time: the choice of the next server (its candidates, the
// capped latency probes and the ranking), the pass of four, the one second pass over a refreshed
// list, the moving entry of a double hop, the run budget and which failures count against a server.
#include "core/vpn/connection_controller.h"

#include "tests/l10n/qstring_printer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/device/awg_identity.h"
#include "core/servers/latency_probe.h"
#include "core/vpn/protocol_settings.h"
#include "tests/core/vpn/connection_fixture.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using zelmor::ConnectFailure;
using zelmor::ConnectionController;
using zelmor::LatencyProbe;
using zelmor::Preferences;
using zelmor::ProtocolSettings;
using zelmor::Server;
using zelmor::ServerCatalog;
using zelmor::ServerPtr;
using zelmor::Transport;
using zelmor::testing::FakeHttpClient;
using zelmor::testing::FakeTcpConnector;
using zelmor::testing::TaskProbe;

using Json = nlohmann::ordered_json;
using Start = zelmor::testing::FakeTunnelService::Start;

// A server with VLESS alone. Country and city are the same for each, so candidates differ by host
// name and nothing else can sway the ranking.
ServerPtr candidate(const std::string& host) {
  return Server::fromJson(Json{{"hostname", host},
                               {"country", "DE"},
                               {"location", "Berlin"},
                               {"vless", {{"port", 443}, {"uuid", "u"}, {"sni", "s"}, {"publicKey", "k"}}}});
}

// One ranking question, told by host names. A host missing from latencyMs has no measured time.
// The name becomes part of the test's name, so it may hold only characters that gtest accepts
// there.
struct PickCase {
  const char* name;
  std::vector<std::string> hosts;
  std::map<std::string, int> latencyMs;
  std::vector<std::string> recentlyFailed;
  std::vector<std::string> unreachable;
  std::string expected;
};

QSet<QString> hosts(const std::vector<std::string>& names) {
  QSet<QString> set;
  for (const std::string& name : names)
    set.insert(QString::fromStdString(name));
  return set;
}

class PickNextTest : public ::testing::TestWithParam<PickCase> {};

// There are three tiers: healthy servers, then recently failed ones, then unreachable ones, and
// latency decides only within a tier. In one case a is unreachable at 5 ms and b recently failed
// at 300 ms, and b wins.
TEST_P(PickNextTest, RanksByTierThenLatencyThenCatalogueOrder) {
  const PickCase& given = GetParam();
  std::vector<ServerPtr> candidates;
  for (const std::string& host : given.hosts)
    candidates.push_back(candidate(host));
  std::map<QString, std::chrono::milliseconds> latency;
  // Only measured hosts enter the map; a missing key is how pickNext is told that there is no
  // time.
  for (const auto& [host, ms] : given.latencyMs)
    latency.emplace(QString::fromStdString(host), std::chrono::milliseconds(ms));
  const ServerPtr chosen = ConnectionController::pickNext(candidates, hosts(given.recentlyFailed), latency,
                                                          hosts(given.unreachable));
  // Fatal, because the next line reads through the pointer.
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->hostname.toStdString(), given.expected);
}

// Two cases traced: with a at 80 ms, c at 40 ms and b unmeasured, c wins, as the lowest time comes
// first and having none comes last. With b and c both at 30 ms, b wins, being the earlier in the
// list.
INSTANTIATE_TEST_SUITE_P(
    Cases, PickNextTest,
    ::testing::Values(
        PickCase{"TheFastestMeasured", {"a", "b", "c"}, {{"a", 80}, {"c", 40}}, {}, {}, "c"},
        PickCase{"AllUnmeasuredTheFirst", {"a", "b", "c"}, {}, {}, {}, "a"},
        PickCase{"RecentlyFailedLosesToUnmeasured", {"a", "b"}, {{"a", 10}}, {"a"}, {}, "b"},
        PickCase{"UnreachableLastEvenWhenFastest", {"a", "b"}, {{"a", 5}, {"b", 300}}, {"b"}, {"a"}, "b"},
        PickCase{"UnreachableLastEvenBehindUnmeasured", {"a", "b"}, {{"a", 5}}, {}, {"a"}, "b"},
        PickCase{
            "EqualTierAndLatencyTheEarlier", {"a", "b", "c"}, {{"a", 90}, {"b", 30}, {"c", 30}}, {}, {}, "b"},
        // Past 2^30 ms a measured time still beats none.
        PickCase{"MeasuredBeatsUnmeasuredAtAnyTime", {"a", "b"}, {{"b", 1'500'000}}, {}, {}, "b"}),
    [](const ::testing::TestParamInfo<PickCase>& info) { return std::string(info.param.name); });

// A null pointer is the answer for no candidates, so callers have to test for it before they use
// the server.
TEST(PickNextEmptyTest, AnEmptyListGivesNone) {
  EXPECT_EQ(ConnectionController::pickNext({}, {}, {}, {}), nullptr);
}

// The key marks what a run has already tried. With the entry in it, the same exit and transport
// over another entry is a different key and may be tried again.
TEST(PairTest, TheKeyNamesTheEntryTheServerAndTheTransport) {
  const ServerPtr exit = candidate("de-1");
  const ServerPtr entry = candidate("nl-1");
  EXPECT_EQ(ConnectionController::_pair(*exit, Transport::hysteria2), QStringLiteral("de-1|hysteria2"));
  EXPECT_EQ(ConnectionController::_pair(*exit, Transport::vless, entry), QStringLiteral("nl-1>de-1|vless"));
}

// Adds readers for the traces a run leaves: its log lines, the URLs it fetched, the documents it
// sent to the service and the servers it marked as failed.
class ServerRotationTest : public zelmor::testing::ConnectionFixture {
protected:
  QSet<QString> failedHosts() const { return ServerCatalog::recentlyFailed(); }

  // The "server ..." lines of the run.
  static QStringList serverLines() {
    QStringList lines;
    for (const QString& line : connectLines())
      if (line.startsWith(QStringLiteral("server "))) lines << line;
    return lines;
  }

  std::size_t listFetches() const {
    // Counted by the end of the URL, so a fetch counts whichever base it went to.
    const std::vector<QString> urls = _http->sentUrls();
    return static_cast<std::size_t>(std::count_if(urls.begin(), urls.end(), [](const QString& url) {
      return url.endsWith(QStringLiteral("config/list"));
    }));
  }

  // The start requests' proxy-engine documents.
  std::vector<json> documents() const {
    // The engine's document travels as a string inside the request, so it has to be parsed a
    // second time. The order is that of the attempts.
    std::vector<json> list;
    for (const json& request : _service->startRequests())
      list.push_back(json::parse(request["config"].get<std::string>()));
    return list;
  }
};

// The first argument holds the pairs already tried, the second the transports ruled out for the
// run. De-1 has its VLESS tried and its Hysteria 2 ruled out, de-3 has Hysteria 2 alone and de-4
// has its VLESS tried, which leaves de-2.
TEST_F(ServerRotationTest, NextServerSkipsServersWithNothingLeftToTryEvenTheFastest) {
  list({server("de-1", "Berlin", {"vless", "hysteria2"}), server("de-2", "Berlin", {"vless"}),
        server("de-3", "Berlin", {"hysteria2"}), server("de-4", "Berlin", {"vless"})});
  for (const char* host : {"de-1", "de-3"})
    _tcp->script(QString::fromLatin1(host), {FakeTcpConnector::connectsAfter(5ms)});
  // De-2 is the slowest of the four at 90 ms, so a choice made by latency before the filter would
  // name another server.
  _tcp->script(QStringLiteral("de-2"), {FakeTcpConnector::connectsAfter(90ms)});
  _tcp->script(QStringLiteral("de-4"), {FakeTcpConnector::connectsAfter(50ms)});

  TaskProbe<ServerPtr> next(ConnectionController::_nextServer(
      {QStringLiteral("de-1|vless"), QStringLiteral("de-4|vless")}, {Transport::hysteria2}));
  ASSERT_TRUE(runUntil([&] { return next.done(); }));
  // The inner default turns an unfinished probe into no server, which then fails the comparison.
  EXPECT_EQ(host(next.value().value_or(nullptr)), QStringLiteral("de-2"));
  // Only the candidates were probed.
  EXPECT_EQ(_tcp->attemptsTo(QStringLiteral("de-1")), 0u);
  EXPECT_EQ(_tcp->attemptsTo(QStringLiteral("de-3")), 0u);
  EXPECT_EQ(_tcp->attemptsTo(QStringLiteral("de-4")), 0u);
}

// The hidden server would win on both counts, standing first in the list and answering in 1 ms, so
// only the filter can explain the choice of de-1.
TEST_F(ServerRotationTest, NextServerNeverOffersAHiddenServer) {
  Json hidden = server("ms-1", "Zurich", {"vless"}, "CH");
  hidden["hidden"] = true;
  list({hidden, server("de-1", "Berlin", {"vless"})});
  _tcp->script(QStringLiteral("ms-1"), {FakeTcpConnector::connectsAfter(1ms)});
  TaskProbe<ServerPtr> next(ConnectionController::_nextServer({}, {}));
  ASSERT_TRUE(runUntil([&] { return next.done(); }));
  EXPECT_EQ(host(next.value().value_or(nullptr)), QStringLiteral("de-1"));
  // It is not even probed, as hidden servers drop out before the probes begin.
  EXPECT_EQ(_tcp->attemptsTo(QStringLiteral("ms-1")), 0u);
}

TEST_F(ServerRotationTest, NoCandidateLeftGivesNoneWithoutProbing) {
  list({server("de-1", "Berlin", {"vless"})});
  TaskProbe<ServerPtr> next(ConnectionController::_nextServer({QStringLiteral("de-1|vless")}, {}));
  ASSERT_TRUE(runUntil([&] { return next.done(); }));
  // The default is a real server here, so that a task without a result could not pass for one that
  // answered with none.
  EXPECT_EQ(next.value().value_or(candidate("x")), nullptr);
  EXPECT_TRUE(_tcp->attempts().empty());
}

TEST_F(ServerRotationTest, AProbeSlowerThanTheCapCountsAsUnmeasuredAndTheChoiceComesAtTheCap) {
  // Uncapped, the slow one's 1300 ms would beat the silent one's none.
  list({server("de-1", "Berlin", {"vless"}), server("de-2", "Berlin", {"vless"}),
        server("de-3", "Berlin", {"vless"})});
  // De-1 does not answer, de-2 answers 100 ms after the cap of 1200 ms, and de-3 would be in time
  // but its only pair is already tried. At the cap neither candidate has a time, so the list order
  // decides for de-1.
  _tcp->script(QStringLiteral("de-1"), {FakeTcpConnector::silent()});
  _tcp->script(QStringLiteral("de-2"), {FakeTcpConnector::connectsAfter(1300ms)});
  _tcp->script(QStringLiteral("de-3"), {FakeTcpConnector::connectsAfter(600ms)});
  const auto began = _clock.elapsed();
  TaskProbe<ServerPtr> next(ConnectionController::_nextServer({QStringLiteral("de-3|vless")}, {}));
  // One millisecond before the cap the choice is still open; the next step closes it, which pins
  // the cap to exactly 1200 ms.
  advance(1199ms);
  EXPECT_FALSE(next.done());
  advance(1ms);
  ASSERT_TRUE(next.done());
  EXPECT_EQ(_clock.elapsed() - began, 1200ms);
  EXPECT_EQ(host(next.value().value_or(nullptr)), QStringLiteral("de-1"));
  // The probes all began together, and the late answer lands nowhere.
  EXPECT_EQ(_tcp->attempts().front().at, _tcp->attempts().back().at);
  // Goes well past the 1300 ms at which de-2 would answer, to show that a late answer is not
  // stored as a result either.
  advance(10s);
  EXPECT_TRUE(LatencyProbe::results().empty());
}

// Fast failures, one per attempt, each ending "dropped": a start that fails in the service, then a
// tunnel dropped as soon as it is up, in turn, so that every one changes the service's status.
std::vector<Start> drops(int count) {
  std::vector<Start> starts;
  // Even indexes fail at the start and odd ones drop after it, so drops(4) gives error, drop,
  // error, drop. Two equal outcomes in a row might leave the status unchanged.
  for (int index = 0; index < count; ++index)
    starts.push_back(index % 2 == 0 ? Start::error() : Start::dropsLater(0ms));
  return starts;
}

// Eight servers with two transports each make 16 attempts, four servers to a pass. The catalogue
// begins with s1 to s6; s7 and s8 exist only in the answer to the second pass's fetch.
TEST_F(ServerRotationTest, SingleHopRunsFourServersThenOneSecondPassOverTheRefreshedList) {
  std::vector<Json> first;
  for (int index = 1; index <= 6; ++index)
    first.push_back(server("s" + std::to_string(index), "Berlin", {"vless", "hysteria2"}));
  list(first);
  std::vector<Json> refreshed = first;
  refreshed.push_back(server("s7", "Berlin", {"vless", "hysteria2"}));
  refreshed.push_back(server("s8", "Berlin", {"vless", "hysteria2"}));
  _http->script(firstBase + QStringLiteral("/config"),
                {FakeHttpClient::answer(200, QByteArray::fromStdString(Json(refreshed).dump()))});
  // The second pass ranks the new servers first by their probes.
  _tcp->script(QStringLiteral("s8"), {FakeTcpConnector::connectsAfter(10ms)});
  _tcp->script(QStringLiteral("s7"), {FakeTcpConnector::connectsAfter(20ms)});
  // One scripted failure for each attempt: 8 servers times 2 transports.
  service(drops(16));
  // Names the first server, so the pass starts at s1 without a choice by latency.
  connectToEnd(byHost(QStringLiteral("s1")));

  EXPECT_EQ(serverLines(), QStringList({
                               QStringLiteral("server s1 (Berlin): plan vless > hysteria2"),
                               QStringLiteral("server s2 (Berlin): plan vless > hysteria2"),
                               QStringLiteral("server s3 (Berlin): plan vless > hysteria2"),
                               QStringLiteral("server s4 (Berlin): plan vless > hysteria2"),
                               QStringLiteral("server s8 (Berlin): plan vless > hysteria2 (second pass)"),
                               QStringLiteral("server s7 (Berlin): plan vless > hysteria2 (second pass)"),
                               QStringLiteral("server s5 (Berlin): plan vless > hysteria2 (second pass)"),
                               QStringLiteral("server s6 (Berlin): plan vless > hysteria2 (second pass)"),
                           }));
  const QStringList lines = connectLines();
  EXPECT_EQ(lines.count(QStringLiteral("out of servers: the list once more (second pass)")), 1);
  // The line before s8 has to be the announcement, so the second pass begins right after it.
  EXPECT_EQ(lines.indexOf(QStringLiteral("out of servers: the list once more (second pass)")),
            lines.indexOf(QStringLiteral("server s8 (Berlin): plan vless > hysteria2 (second pass)")) - 1);
  EXPECT_TRUE(lines.last().startsWith(QStringLiteral("■ RUN END unreachable in ")));
  EXPECT_TRUE(
      lines.last().endsWith(QStringLiteral("attempts=16 servers=8 second_pass=true failed attempts=16 "
                                           "last error=dropped")));
  // Only the second pass fetched the list, and waited for it.
  EXPECT_EQ(listFetches(), 1u);
  EXPECT_EQ(_service->startRequests().size(), 16u);
  // Each server lost both of its transports through faults of its own, so all eight are marked as
  // recently failed.
  EXPECT_EQ(failedHosts(), (QSet<QString>{QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3"),
                                          QStringLiteral("s4"), QStringLiteral("s5"), QStringLiteral("s6"),
                                          QStringLiteral("s7"), QStringLiteral("s8")}));
  EXPECT_EQ(controller().lastFailure(), ConnectFailure::unreachable);
  // The event repeats the figures of the log's last line, so the two must be changed together.
  const Json finished = events(QStringLiteral("vpn_run_finished")).front();
  EXPECT_EQ(finished["servers"], 8);
  EXPECT_EQ(finished["second_pass"], true);
  EXPECT_EQ(finished["attempts"], 16);
  EXPECT_EQ(finished["problem"], "unreachable");
}

// Two unanswered starts take 60 s each and use up the budget of 120 s exactly, so the third
// transport is not begun although the plan still has it.
TEST_F(ServerRotationTest, TheBudgetStopsThePlanBeforeItsThirdTransport) {
  // A restricted country with AmneziaWG available: a plan of three transports.
  country(QStringLiteral("RU"));
  remote(Json::object(), true);
  _http->script(firstBase + QStringLiteral("/app"),
                {FakeHttpClient::answer(200, QByteArray(R"({"flags":{"awg":true}})"))});
  awgKeys(true);
  list({server("ru-1", "Amsterdam", {"vless", "hysteria2", "awg"})});
  // Each start goes unanswered: the client's 45 s, then the status wait of 15 s.
  service({Start::neverAnswered(), Start::neverAnswered(), Start::ok()});
  connectToEnd();

  const QStringList lines = connectLines();
  EXPECT_TRUE(lines.contains(QStringLiteral("server ru-1 (Amsterdam): plan awg > hysteria2 > vless")));
  EXPECT_TRUE(lines.contains(QStringLiteral("  attempt 2: FAILED timeout in 60000 ms")));
  EXPECT_FALSE(lines.contains(QStringLiteral("  attempt 3: vless to ru-1 (ru-1)")));
  const qsizetype spent = lines.indexOf(QStringLiteral("run budget of 120 s spent"));
  // indexOf gives -1 for a missing line, so this proves that the budget was what ended the run.
  ASSERT_GE(spent, 0);
  // A spent budget ends the whole run: it opens no second pass, even though the first one found no
  // server.
  EXPECT_FALSE(lines.contains(QStringLiteral("out of servers: the list once more (second pass)")));
  // The closing line names the last transport tried, Hysteria 2, and not the next one in the plan.
  EXPECT_TRUE(
      lines.last().startsWith(QStringLiteral("■ RUN END unreachable in 120000 ms, server=ru-1 "
                                             "transport=hysteria2")));
  EXPECT_EQ(_service->startRequests().size(), 2u);
  EXPECT_EQ(controller().lastFailure(), ConnectFailure::unreachable);
}

// The budget is not a hard limit on a run's length: it decides whether another attempt may begin,
// and one that has begun is not cut short.
TEST_F(ServerRotationTest, TheBudgetIsReadOnlyBetweenAttemptsSoTheLastOneRunsToItsEnd) {
  list({server("s1", "Berlin", {"vless", "hysteria2"}), server("s2", "Berlin", {"vless", "hysteria2"}),
        server("s3", "Berlin", {"vless", "hysteria2"})});
  // Every choice of a next server waits for its probes' cap.
  for (const char* host : {"s1", "s2", "s3"})
    _tcp->script(QString::fromLatin1(host), {FakeTcpConnector::connectsAfter(1300ms)});
  // The five answers in turn: both transports of s1, both of s2, then the first of s3.
  service({Start::neverAnswered(), Start::silent(), Start::staysConnecting(), Start::staysConnecting(),
           Start::upUnanswered()});
  connectToEnd(byHost(QStringLiteral("s1")));

  // The worst attempt begins at 117.9 s, just inside the budget: its start goes unanswered (45 s),
  // the tunnel it asked for is up and silent, and both traffic checks run to their time-outs.
  // (Had its status come only at the end of the 15 s wait, the attempt would last 85.5 s.)
  constexpr int neverAnswered = 45'000 + 15'000;
  // Two traffic checks of 12 s each with 1.5 s between them: 25.5 s for a tunnel that is up but
  // carries nothing.
  constexpr int silent = 12'000 + 1'500 + 12'000;
  constexpr int staysConnecting = 15'000;
  // The probes' cap. The scripted servers answer after 1300 ms, so each choice takes the full 1200
  // ms.
  constexpr int choice = 1'200;
  // In seconds: 60 + 25.5 on s1, 1.2 for the choice, 2 times 15 on s2, and 1.2 for the choice of
  // s3, which makes 117.9.
  constexpr int lastBegins = neverAnswered + silent + choice + 2 * staysConnecting + choice;
  // 45 s for the start and 25.5 s for the checks make 70.5 s. The run therefore ends at 188.4 s,
  // far past the 120 s.
  constexpr int worst = 45'000 + silent;
  // Guards the scenario: with changed waits that reach 120 s, the last attempt would not begin and
  // the test would no longer show what it is for.
  static_assert(lastBegins == 117'900);
  const QStringList lines = connectLines();
  EXPECT_TRUE(lines.contains(QStringLiteral("  attempt 5: vless to s3 (s3)")));
  EXPECT_TRUE(lines.contains(QStringLiteral("  attempt 5: FAILED no_traffic in %1 ms").arg(worst)));
  EXPECT_TRUE(lines.contains(QStringLiteral("run budget of 120 s spent")));
  // S3 still has Hysteria 2 left, but the budget is read before that attempt and found spent.
  EXPECT_FALSE(lines.contains(QStringLiteral("  attempt 6: hysteria2 to s3 (s3)")));
  EXPECT_TRUE(lines.last().startsWith(
      QStringLiteral("■ RUN END unreachable in %1 ms, server=s3 transport=vless").arg(lastBegins + worst)));
  EXPECT_EQ(controller().lastFailure(), ConnectFailure::unreachable);
}

// In a double hop the exit stays the chosen server and the run moves the entry. Each new entry has
// to be in a location not used yet, so Paris, Madrid and Rome each give one and e-4 is passed
// over.
TEST_F(ServerRotationTest, DoubleHopMovesTheEntryToNewLocationsAndKeepsTheExit) {
  country(QStringLiteral("RU"));
  remote(Json::object(), true);
  _http->script(firstBase + QStringLiteral("/app"),
                {FakeHttpClient::answer(200, QByteArray(R"({"flags":{"awg":true}})"))});
  awgKeys(true);
  ProtocolSettings::setDoubleHop(true);
  // The exit has no VLESS endpoint; a second Paris entry never comes, Paris being used.
  list({server("x-1", "Berlin", {"hysteria2"}), server("e-1", "Paris", {"vless", "hysteria2", "awg"}),
        server("e-2", "Madrid", {"vless", "hysteria2", "awg"}),
        server("e-4", "Paris", {"vless", "hysteria2"}),
        server("e-3", "Rome", {"vless", "hysteria2", "awg"})});
  // Three entries with two attempts each. AmneziaWG stands in each plan but is not attempted, so
  // it uses no scripted answer.
  service(drops(6));
  connectToEnd(byHost(QStringLiteral("x-1")));

  EXPECT_EQ(serverLines(),
            QStringList({
                QStringLiteral("server x-1 (Berlin) via entry e-1: plan awg > hysteria2 > vless"),
                QStringLiteral("server x-1 (Berlin) via entry e-2: plan awg > hysteria2 > vless"),
                QStringLiteral("server x-1 (Berlin) via entry e-3: plan awg > hysteria2 > vless"),
            }));
  const QStringList lines = connectLines();
  // The first attempt is already Hysteria 2, although the plan names awg before it: a planned
  // transport that cannot serve a double hop is passed over without counting as an attempt.
  EXPECT_TRUE(lines.contains(QStringLiteral("  attempt 1: hysteria2 to x-1 (x-1) via e-1 (e-1)")));
  EXPECT_TRUE(lines.contains(QStringLiteral("  attempt 6: vless to x-1 (x-1) via e-3 (e-3)")));
  EXPECT_FALSE(lines.contains(QStringLiteral("out of servers: the list once more (second pass)")));
  // Servers are counted by exit, so three entries still make one server, and running out of
  // entries does not lead to a second pass.
  EXPECT_TRUE(lines.last().endsWith(
      QStringLiteral("attempts=6 servers=1 second_pass=false failed attempts=6 last error=dropped")));
  // Never AmneziaWG; the exit hop is the same Hysteria 2 one every time.
  const std::vector<std::string> calls = _service->calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "startAwg"), 0);
  const std::vector<json> sent = documents();
  ASSERT_EQ(sent.size(), 6u);
  for (const json& document : sent) {
    // The exit is the first outbound and the entry the second. The transport of an attempt changes
    // the entry hop alone.
    const json& exit = document["outbounds"][0];
    EXPECT_EQ(exit["tag"], "exit");
    EXPECT_EQ(exit["protocol"], "hysteria");
    EXPECT_EQ(exit["settings"]["address"], "x-1");
  }
  EXPECT_EQ(sent[0]["outbounds"][1]["settings"]["address"], "e-1");
  // The sixth attempt enters over VLESS, whose outbound keeps its address in a vnext list, while
  // Hysteria 2 has it directly in the settings.
  EXPECT_EQ(sent[5]["outbounds"][1]["settings"]["vnext"][0]["address"], "e-3");
  // Six failures through the entries leave the exit's health untouched, so it is not ranked lower
  // later on.
  EXPECT_TRUE(failedHosts().isEmpty());
  EXPECT_EQ(events(QStringLiteral("vpn_run_finished")).front()["servers"], 1);
  ProtocolSettings::setDoubleHop(false);
}

// A failure that comes from the device's own keys says nothing about the server. It must not be
// stored against it, or a healthy server would lose its rank in later runs.
TEST_F(ServerRotationTest, AServerWhoseOnlyFailureIsTheDevicesOwnConfigurationKeepsItsHealth) {
  // Ghost mode with keys the configuration cannot use.
  _http->script(firstBase + QStringLiteral("/app"),
                {FakeHttpClient::answer(200, QByteArray(R"({"flags":{"awg":true}})"))});
  remote(Json::object(), true);
  // A preshared key that is not 32 bytes.
  zelmor::AwgIdentity::resetForTesting();
  // The private key has its proper 32 bytes, so the preshared key is the only wrong part: "AAAA"
  // is Base64 for just 3 bytes.
  _keyring->values[QStringLiteral("device.awg")] = QString::fromStdString(Json{
      {"privateKey", QByteArray(32, '\x11').toBase64().toStdString()},
      {"presharedKey", "AAAA"},
      {"address", "10.66.0.2/32"}}.dump());
  QCoro::waitFor(zelmor::AwgIdentity::load());
  // In this mode the plan holds AmneziaWG alone, so the VLESS endpoints of both servers offer no
  // way out.
  ProtocolSettings::setMode(zelmor::ConnectionMode::ghost);
  list({server("de-1", "Berlin", {"vless", "awg"}), server("de-2", "Berlin", {"vless", "awg"})});
  service();
  connectToEnd(byHost(QStringLiteral("de-1")));

  const QStringList lines = connectLines();
  // 0 ms, since the configuration fails on the device before anything is sent to the service.
  EXPECT_TRUE(lines.contains(QStringLiteral("  attempt 1: FAILED config.awg in 0 ms")));
  // AmneziaWG is banned for the run: no other server has anything left.
  EXPECT_FALSE(lines.contains(QStringLiteral("server de-2 (Berlin): plan awg (second pass)")));
  EXPECT_EQ(serverLines().size(), 1);
  // The second pass was opened and counted, but it found no candidate, so servers and attempts
  // both stay at 1.
  EXPECT_TRUE(
      lines.last().endsWith(QStringLiteral("attempts=1 servers=1 second_pass=true failed attempts=1 "
                                           "last error=config.awg")));
  EXPECT_TRUE(failedHosts().isEmpty());
  // The stored health may be missing or an empty object; either means that no failure was written.
  EXPECT_TRUE(Preferences::textValue(QStringLiteral("serverHealth.failed")).value_or(QStringLiteral("{}")) ==
              QStringLiteral("{}"));
  ProtocolSettings::setMode(zelmor::ConnectionMode::automatic);
}

// De-1 has one transport, so its failure leads straight to the choice of the next server, and the
// slow probe of de-2 holds that choice open.
TEST_F(ServerRotationTest, ADisconnectWhileTheNextServerIsChosenEndsTheRunBeforeAnotherAttempt) {
  list({server("de-1", "Berlin", {"vless"}), server("de-2", "Berlin", {"vless"})});
  _tcp->script(QStringLiteral("de-2"), {FakeTcpConnector::connectsAfter(1300ms)});
  // The second answer is there for an attempt that must not come; the count of start requests
  // shows that it stays unused.
  service(drops(2));
  TaskProbe<> run(controller().connect(byHost(QStringLiteral("de-1"))));
  // The first probe of de-2 marks the moment at which the run is waiting inside the choice, which
  // is when the disconnect has to arrive.
  ASSERT_TRUE(runUntil([&] { return _tcp->attemptsTo(QStringLiteral("de-2")) == 1; }));
  TaskProbe<> off(controller().disconnect(QStringLiteral("button")));
  ASSERT_TRUE(runUntil([&] { return run.done() && off.done(); }));
  // Runs past both the cap and the probe's 1300 ms, so a choice that still went on after the
  // disconnect would show up as a second start.
  advance(5s);
  EXPECT_TRUE(connectLines().last().startsWith(QStringLiteral("■ RUN END CANCELLED")));
  EXPECT_EQ(_service->startRequests().size(), 1u);
  // Only de-1 was announced; the run ended before it could name de-2.
  EXPECT_EQ(serverLines().size(), 1);
}

}  // namespace
