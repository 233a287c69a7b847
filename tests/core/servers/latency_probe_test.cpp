/*
 * Times TCP connects against a scripted connector on a virtual clock. A probe connects up to twice
 * to one server and yields the shorter time or none; measure runs a probe per server and records
 * the outcomes by host, where results and isMeasured read them. A test first scripts how a host
 * answers, then starts the work, then lets virtual time pass, so the expected times are exact.
 */
#include "core/servers/latency_probe.h"

#include "tests/core/servers/servers_fixture.h"

namespace {

using namespace std::chrono_literals;
using zelmor::LatencyProbe;
using zelmor::Server;
using zelmor::ServerPtr;
using zelmor::testing::FakeTcpConnector;
using zelmor::testing::TaskProbe;

class LatencyProbeTest : public zelmor::testing::ServersFixture {
protected:
  LatencyProbe::Latency probe(const ServerPtr& server) { return finish(LatencyProbe::probe(server)); }

  // The port is overwritten in the JSON before parsing, which lets a test pass a number that no
  // socket can use.
  static ServerPtr vless(const std::string& host, int port = 443) {
    Json object = server(host, "City");
    object["vless"]["port"] = port;
    return Server::fromJson(object);
  }
  static ServerPtr hysteria(const std::string& host) { return Server::fromJson(hysteriaOnly(host, "City")); }
};

TEST_F(LatencyProbeTest, TheBetterOfTwoConnectsIsTheLatency) {
  // The rows put the shorter time second, then first, then make both equal, so neither "take the
  // last" nor "take the first" would pass.
  const struct {
    std::chrono::milliseconds first, second, latency;
  } rows[] = {{40ms, 25ms, 25ms}, {25ms, 40ms, 25ms}, {30ms, 30ms, 30ms}};
  for (const auto& row : rows) {
    _tcp->script(QStringLiteral("h"),
                 {FakeTcpConnector::connectsAfter(row.first), FakeTcpConnector::connectsAfter(row.second)});
    EXPECT_EQ(probe(vless("h")), row.latency);
  }
  // A second connect that fails leaves the first one's time.
  _tcp->script(QStringLiteral("h"), {FakeTcpConnector::connectsAfter(70ms), FakeTcpConnector::silent()});
  EXPECT_EQ(probe(vless("h")), 70ms);
  // Four probes of two connects each, counting the one whose second connect never answered.
  EXPECT_EQ(_tcp->attemptsTo(QStringLiteral("h")), 8u);
  EXPECT_TRUE(LatencyProbe::results().empty());  // a probe records nothing
}

TEST_F(LatencyProbeTest, AFailedFirstConnectGivesNoneWithoutASecond) {
  _tcp->script(QStringLiteral("refused"), {FakeTcpConnector::refusedAfter(5ms)});
  EXPECT_EQ(probe(vless("refused")), std::nullopt);
  // One attempt shows that the refusal ended the probe.
  EXPECT_EQ(_tcp->attemptsTo(QStringLiteral("refused")), 1u);
}

TEST_F(LatencyProbeTest, AConnectGivesUpAfterThreeSeconds) {
  _tcp->script(QStringLiteral("silent"), {FakeTcpConnector::silent()});
  TaskProbe<LatencyProbe::Latency> silent(LatencyProbe::probe(vless("silent")));
  _clock.advance(2999ms);
  EXPECT_FALSE(silent.done());
  _clock.advance(1ms);
  ASSERT_TRUE(silent.done());
  EXPECT_EQ(*silent.value(), std::nullopt);

  // An answer that takes the whole time-out counts as none too.
  _tcp->script(QStringLiteral("slow"), {FakeTcpConnector::connectsAfter(3s)});
  // At exactly 3 s the time-out wins over the answer; 1 ms less still counts, as the next case
  // shows. The single scripted entry serves both connects of a probe.
  EXPECT_EQ(probe(vless("slow")), std::nullopt);
  _tcp->script(QStringLiteral("late"), {FakeTcpConnector::connectsAfter(2999ms)});
  EXPECT_EQ(probe(vless("late")), 2999ms);
}

TEST_F(LatencyProbeTest, TheVlessPortIsProbedElse8443) {
  _tcp->script(QStringLiteral("v"), {FakeTcpConnector::connectsAfter(1ms)});
  _tcp->script(QStringLiteral("hy"), {FakeTcpConnector::connectsAfter(1ms)});
  probe(vless("v", 2053));
  probe(hysteria("hy"));
  // Two connects per probe put the first server at indexes 0 and 1 and the second at 2 and 3.
  ASSERT_EQ(_tcp->attempts().size(), 4u);
  EXPECT_EQ(_tcp->attempts()[0].port, 2053);
  EXPECT_EQ(_tcp->attempts()[2].port, 8443);
  // A port no socket can have is no answer, and nothing is connected.
  EXPECT_EQ(probe(vless("v", 70000)), std::nullopt);
  // Valid ports run from 1 to 65535. The count stays at 4, so both bad ports were turned down
  // before any connect.
  EXPECT_EQ(probe(vless("v", 0)), std::nullopt);
  EXPECT_EQ(_tcp->attempts().size(), 4u);
}

TEST_F(LatencyProbeTest, MeasureRunsEveryProbeAtOnceRecordsEachAsItArrivesAndEndsWithTheSlowest) {
  _tcp->script(QStringLiteral("fast"), {FakeTcpConnector::connectsAfter(10ms)});
  _tcp->script(QStringLiteral("slow"), {FakeTcpConnector::connectsAfter(2s)});
  _tcp->script(QStringLiteral("silent"), {FakeTcpConnector::silent()});
  TaskProbe<> measure(LatencyProbe::measure({vless("fast"), vless("slow"), vless("silent")}));
  EXPECT_EQ(_tcp->attempts().size(), 3u);  // all started together

  // The fast host needs two connects of 10 ms, so its result is there after 20 ms while the other
  // two are still under way.
  _clock.advance(20ms);
  EXPECT_EQ(LatencyProbe::results(),
            (std::map<QString, LatencyProbe::Latency>{{QStringLiteral("fast"), 10ms}}));
  // A newly built server with the same host name is found, so the lookup goes by host and not by
  // object.
  EXPECT_TRUE(LatencyProbe::isMeasured(*vless("fast")));
  EXPECT_FALSE(LatencyProbe::isMeasured(*vless("silent")));

  _clock.advance(2980ms);  // the silent host's time-out
  // Measured means that the probe has ended, even with no latency to show.
  EXPECT_TRUE(LatencyProbe::isMeasured(*vless("silent")));
  EXPECT_FALSE(measure.done());
  // The slow host takes two connects of 2 s, 4 s in all; 20 + 2980 + 999 ms stops 1 ms short of
  // that.
  _clock.advance(999ms);
  EXPECT_FALSE(measure.done());
  _clock.advance(1ms);  // the slow host's second connect ends last
  ASSERT_TRUE(measure.done());
  // The slow host's latency is the time of one connect, 2 s, not the 4 s its probe took.
  EXPECT_EQ(LatencyProbe::results(),
            (std::map<QString, LatencyProbe::Latency>{{QStringLiteral("fast"), 10ms},
                                                      {QStringLiteral("slow"), 2s},
                                                      {QStringLiteral("silent"), std::nullopt}}));
  EXPECT_TRUE(LatencyProbe::isMeasured(*vless("silent")));
}

TEST_F(LatencyProbeTest, ALaterMeasurementReplacesOnlyTheHostsItMeasures) {
  _tcp->script(QStringLiteral("a"), {FakeTcpConnector::connectsAfter(10ms)});
  _tcp->script(QStringLiteral("b"), {FakeTcpConnector::connectsAfter(20ms)});
  complete(LatencyProbe::measure({vless("a"), vless("b")}));
  // The failure must overwrite the earlier 10 ms with none, while b, left out of the second run,
  // keeps its value.
  _tcp->script(QStringLiteral("a"), {FakeTcpConnector::refusedAfter()});
  complete(LatencyProbe::measure({vless("a")}));
  EXPECT_EQ(LatencyProbe::results(), (std::map<QString, LatencyProbe::Latency>{
                                         {QStringLiteral("a"), std::nullopt}, {QStringLiteral("b"), 20ms}}));
}

}  // namespace
