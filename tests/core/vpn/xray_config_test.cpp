/*
 * Checks the JSON document that XrayConfig::build makes for the Xray engine, mostly as exact text,
 * so that the order of keys counts as well as their content. The golden texts are joined from
 * shared string parts, and the hops come from server JSON parsed by Server::fromJson and passed
 * through TunnelHop::of. Routing reaches the builder through the static XrayConfig::routingHook
 * and the network-check hosts through AppConfig, so both are process-wide state that the fixture
 * resets around its tests. The table suite at the end takes whole documents through the service's
 * rewrite and then the engine load checks, to show that app and service agree on the format.
 */
#include "core/vpn/xray_config.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>
#include <string>

#include "core/app_config.h"
#include "service/common/settings.h"
#include "service/platform/sim/engine_load_check.h"
#include "service/tunnel/xray_config.h"
#include "tests/core/vpn/engine_document_cases.h"
#include "tests/support/param_name.h"
#include "tests/support/scoped_env.h"

namespace {

using zelmor::AppConfig;
using zelmor::Server;
using zelmor::ServerPtr;
using zelmor::Transport;
using zelmor::TunnelHop;
using zelmor::XrayConfig;
using zelmor::XrayRouting;
using Json = nlohmann::ordered_json;

// The parts every document shares, so that each golden text below reads as its outbounds and rules.
const std::string kHead =
    R"({"log":{"loglevel":"warning","access":"none"},"dns":{"servers":["1.1.1.1","8.8.8.8"]},)"
    R"("inbounds":[{"tag":"tun","protocol":"tun","settings":{"name":"tun0","mtu":1500},)"
    R"("sniffing":{"enabled":true,"destOverride":["http","tls","quic"]}}],"outbounds":[)";
// The tail of the outbounds when no routing hook is set. Its "]" closes the array that kHead
// opens, so the outbounds placed before it must each end with a comma.
const std::string kFreedom =
    R"({"tag":"direct","protocol":"freedom"},{"tag":"block","protocol":"blackhole"}])";
// The same tail when a hook supplies a routing, even one with empty lists: "direct" then carries a
// domain strategy.
const std::string kFreedomRouted =
    R"({"tag":"direct","protocol":"freedom","settings":{"domainStrategy":"UseIPv4"}},)"
    R"({"tag":"block","protocol":"blackhole"}])";
const std::string kPolicy = R"(,"policy":{"levels":{"0":{"handshake":4,"uplinkOnly":1,"downlinkOnly":1}}},)"
                            R"("routing":{"domainStrategy":"AsIs","rules":[)";
// Only the "ip" member of a rule, without braces, because the rule's target changes with the
// routing. CheckHostRulesHoldEachHostOnceAndOnlyWhenThereIsOne recognises this rule by its eight
// ranges.
const std::string kPrivate =
    R"("ip":["10.0.0.0/8","172.16.0.0/12","192.168.0.0/16","169.254.0.0/16","127.0.0.0/8","fc00::/7",)"
    R"("fe80::/10","::1/128"])";
// The network-check rule expected while no probe hosts have been loaded. It ends with a comma
// because the private-range rule follows it.
const std::string kDefaultCheck = R"({"type":"field","ip":["127.0.0.1/32"],"outboundTag":"exit"},)";

// Joins the parts into a full document. The rules come without a trailing comma, and "]}}" closes
// the rule list, the routing object and the document.
std::string document(const std::string& outbounds, const std::string& rules) {
  return kHead + outbounds + kPolicy + rules + "]}}";
}

// Uses EXPECT because the ASSERT macros return without a value and so fit only void functions. A
// text that does not parse into a server is reported here, with the text, before the null pointer
// is used.
ServerPtr serverFrom(const char* text) {
  ServerPtr server = Server::fromJson(Json::parse(text));
  EXPECT_TRUE(server) << text;
  return server;
}

// The server text needs a section for the wanted transport, since an empty result has no hop to
// return. The transport is compared as well, so a hop that came back with another one is reported
// here and not as a puzzling difference between documents.
TunnelHop hopOf(const char* server, Transport transport) {
  const std::optional<TunnelHop> hop = TunnelHop::of(serverFrom(server), transport);
  EXPECT_TRUE(hop && hop->transport == transport) << server;
  return *hop;
}

const char* const kVlessServer = R"({"hostname":"exit.example.net","country":"DE","location":"Berlin",
  "vless":{"port":443,"uuid":"uuid-1","flow":"","sni":"www.example.com","publicKey":"PUB","shortId":"ab12"}})";
// The exit expected for kVlessServer, with the comma that lets kFreedom or kFreedomRouted follow
// directly.
const std::string kVlessExit =
    R"({"tag":"exit","protocol":"vless","settings":{"vnext":[{"address":"exit.example.net","port":443,)"
    R"("users":[{"id":"uuid-1","encryption":"none"}]}]},"streamSettings":{"network":"raw","security":"reality",)"
    R"("realitySettings":{"serverName":"www.example.com","publicKey":"PUB","fingerprint":"chrome","shortId":"ab12"}}},)";

// The hook and the app configuration outlive a single test, so they are cleared both before and
// after: before, against leftovers from other suites, and after, so that nothing leaks into them.
class XrayConfigTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    AppConfig::resetForTesting();
    // A null hook is a case of its own, not the same as a default XrayRouting: without it the
    // document has no network-check rule and "direct" has no settings.
    XrayConfig::routingHook = nullptr;
  }
  void TearDown() override {
    XrayConfig::routingHook = nullptr;
    AppConfig::resetForTesting();
  }

  // The hook holds its own copy of the routing, so it stays valid when the caller's object is
  // gone. A change made to that object after this call has no effect until route is called again.
  static void route(const XrayRouting& routing) {
    XrayConfig::routingHook = [routing] { return routing; };
  }

  // Points the network check at two hosts by writing a small configuration file and loading it.
  // WriteOnly empties an existing file, so a test may call this once per table row and each call
  // replaces the hosts of the one before.
  void probeHosts(const char* speedTest, const char* webSite) {
    const QString path = _dir.filePath(QStringLiteral("zelmor.conf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("probe.speedTestHost = ") + speedTest + "\nprobe.webSiteHost = " + webSite + "\n");
    // Closing flushes the buffered text to disk; loading earlier could read an empty or partial
    // file.
    file.close();
    AppConfig::load(path);
  }

  static std::string build(const TunnelHop& exit, const std::optional<TunnelHop>& entry = std::nullopt) {
    return XrayConfig::build(exit, entry).toStdString();
  }

  QTemporaryDir _dir;
};

// The order of the two rules matters because Xray applies the first rule that matches: with the
// catch-all in front, private addresses would go to the exit and the block would never apply.
TEST_F(XrayConfigTest, SingleVlessHopWithoutRoutingBlocksThePrivateRangesAndSendsTheRestToTheExit) {
  // An empty flow is no flow; an absent fingerprint is "chrome"; "direct" has no "settings".
  EXPECT_EQ(
      build(hopOf(kVlessServer, Transport::vless)),
      document(kVlessExit + kFreedom,
               R"({"type":"field",)" + kPrivate +
                   R"(,"outboundTag":"block"},{"type":"field","network":"tcp,udp","outboundTag":"exit"})"));
}

TEST_F(XrayConfigTest, AServersStreamReplacesKeysInPlaceAppendsNewOnesAndLaysRealityFieldsOverTheApps) {
  const TunnelHop hop = hopOf(R"({"hostname":"exit.example.net","country":"DE","location":"Berlin",
    "vless":{"port":443,"uuid":"uuid-1","flow":"xtls-rprx-vision","sni":"www.example.com","publicKey":"PUB",
    "stream":{"network":"xhttp","realitySettings":{"spiderX":"/s","serverName":"cdn.example.com"},
              "xhttpSettings":{"path":"/x"}},
    "mux":{"enabled":true,"concurrency":8}}})",
                              Transport::vless);
  // Traces the merge. "network" changes from "raw" to "xhttp" but keeps its first place, and
  // "xhttpSettings" is new, so it goes to the end. Inside "realitySettings" the server's
  // "serverName" replaces the app's in place, "publicKey" and "fingerprint" stay, and "spiderX" is
  // appended. "mux" sits outside "stream" and lands beside "streamSettings", not in it.
  const std::string exit =
      R"({"tag":"exit","protocol":"vless","settings":{"vnext":[{"address":"exit.example.net","port":443,)"
      R"("users":[{"id":"uuid-1","encryption":"none","flow":"xtls-rprx-vision"}]}]},)"
      R"("streamSettings":{"network":"xhttp","security":"reality","realitySettings":{"serverName":"cdn.example.com",)"
      R"("publicKey":"PUB","fingerprint":"chrome","spiderX":"/s"},"xhttpSettings":{"path":"/x"}},)"
      R"("mux":{"enabled":true,"concurrency":8}},)";
  EXPECT_EQ(
      build(hop),
      document(exit + kFreedom,
               R"({"type":"field",)" + kPrivate +
                   R"(,"outboundTag":"block"},{"type":"field","network":"tcp,udp","outboundTag":"exit"})"));

  // Reality settings that are not an object replace the app's unchanged.
  const TunnelHop plain = hopOf(R"({"hostname":"exit.example.net","country":"DE","location":"Berlin",
    "vless":{"port":443,"uuid":"uuid-1","sni":"www.example.com","publicKey":"PUB",
    "stream":{"realitySettings":"off","security":"none"}}})",
                                Transport::vless);
  // The server lists "realitySettings" before "security", yet the result has them the other way
  // round: a replaced key keeps the place the app gave it.
  const std::string replaced =
      R"({"tag":"exit","protocol":"vless","settings":{"vnext":[{"address":"exit.example.net","port":443,)"
      R"("users":[{"id":"uuid-1","encryption":"none"}]}]},)"
      R"("streamSettings":{"network":"raw","security":"none","realitySettings":"off"}},)";
  EXPECT_EQ(
      build(plain),
      document(replaced + kFreedom,
               R"({"type":"field",)" + kPrivate +
                   R"(,"outboundTag":"block"},{"type":"field","network":"tcp,udp","outboundTag":"exit"})"));
}

TEST_F(XrayConfigTest, HysteriaWithoutSniPinOrObfuscationNamesTheHostAndAddsNothingElse) {
  const TunnelHop hop = hopOf(R"({"hostname":"hy.example.net","country":"DE","location":"Berlin",
    "hysteria2":{"port":8443,"password":"PASS"}})",
                              Transport::hysteria2);
  const std::string exit =
      R"({"tag":"exit","protocol":"hysteria","settings":{"version":2,"address":"hy.example.net","port":8443},)"
      R"("streamSettings":{"network":"hysteria","hysteriaSettings":{"version":2,"auth":"PASS"},"security":"tls",)"
      R"("tlsSettings":{"serverName":"hy.example.net","alpn":["h3"]}}},)";
  EXPECT_EQ(
      build(hop),
      document(exit + kFreedom,
               R"({"type":"field",)" + kPrivate +
                   R"(,"outboundTag":"block"},{"type":"field","network":"tcp,udp","outboundTag":"exit"})"));
}

// The rules are the same as for a single hop and never name the entry. Traffic is routed to
// "exit", and that outbound's dialerProxy makes its own connection go through "entry".
TEST_F(XrayConfigTest, DoubleHopDialsTheExitThroughTheEntry) {
  const TunnelHop exit = hopOf(R"({"hostname":"exit.example.net","country":"DE","location":"Berlin",
    "hysteria2":{"port":8443,"password":"PASS","sni":"sni.example.org","pinSHA256":"PIN","obfs":"OBFS"}})",
                               Transport::hysteria2);
  const TunnelHop entry = hopOf(R"({"hostname":"entry.example.net","country":"NL","location":"Amsterdam",
    "vless":{"port":443,"uuid":"uuid-2","flow":"xtls-rprx-vision","sni":"www.example.com","publicKey":"PUB",
             "fingerprint":"firefox"}})",
                                Transport::vless);
  // The exit comes before the entry, and only the exit gets a "sockopt". This hop also sets each
  // optional Hysteria field, so the pin and the "salamander" mask appear here, unlike in the test
  // above.
  const std::string outbounds =
      R"({"tag":"exit","protocol":"hysteria","settings":{"version":2,"address":"exit.example.net","port":8443},)"
      R"("streamSettings":{"network":"hysteria","hysteriaSettings":{"version":2,"auth":"PASS"},"security":"tls",)"
      R"("tlsSettings":{"serverName":"sni.example.org","alpn":["h3"],"pinnedPeerCertSha256":"PIN"},)"
      R"("finalmask":{"udp":[{"type":"salamander","settings":{"password":"OBFS"}}]},"sockopt":{"dialerProxy":"entry"}}},)"
      R"({"tag":"entry","protocol":"vless","settings":{"vnext":[{"address":"entry.example.net","port":443,)"
      R"("users":[{"id":"uuid-2","encryption":"none","flow":"xtls-rprx-vision"}]}]},)"
      R"("streamSettings":{"network":"raw","security":"reality","realitySettings":{"serverName":"www.example.com",)"
      R"("publicKey":"PUB","fingerprint":"firefox"}}},)";
  EXPECT_EQ(
      build(exit, entry),
      document(outbounds + kFreedom,
               R"({"type":"field",)" + kPrivate +
                   R"(,"outboundTag":"block"},{"type":"field","network":"tcp,udp","outboundTag":"exit"})"));

  // A server's own sockopt on the exit gives way to the dialer, which always comes last.
  const TunnelHop vlessExit = hopOf(R"({"hostname":"exit.example.net","country":"DE","location":"Berlin",
    "vless":{"port":443,"uuid":"uuid-1","sni":"www.example.com","publicKey":"PUB",
             "stream":{"sockopt":{"dialerProxy":"direct"},"network":"raw"}}})",
                                    Transport::vless);
  // Json is an ordered type, so parsing and dumping again keeps the order of the keys. The server
  // puts "sockopt" first in its stream, and the comparison shows it last, with "entry" in place of
  // "direct".
  const Json built = Json::parse(build(vlessExit, entry));
  EXPECT_EQ(built["outbounds"][0]["streamSettings"].dump(),
            R"({"network":"raw","security":"reality","realitySettings":{"serverName":"www.example.com",)"
            R"("publicKey":"PUB","fingerprint":"chrome"},"sockopt":{"dialerProxy":"entry"}})");
}

// The rules come in a fixed order: check hosts, private ranges, programs, domains, address ranges,
// then the catch-all. onlyListed swaps the targets: when set, the lists go to the exit and the
// rest directly; when not, the lists go directly and the rest to the exit. allowLan changes only
// the private ranges, from "block" to "direct".
TEST_F(XrayConfigTest, RoutingSendsTheNetworkCheckToTheExitFirstThenFollowsTheSplitLists) {
  const TunnelHop exit = hopOf(kVlessServer, Transport::vless);
  // Mode only with empty lists: nothing but the network check uses the tunnel.
  XrayRouting onlyNothing;
  // Empty lists add no rules at all, so between the private ranges and the catch-all there is
  // nothing. The check rule still names the exit, as otherwise the check would go out directly and
  // say nothing about the tunnel.
  onlyNothing.onlyListed = true;
  route(onlyNothing);
  EXPECT_EQ(
      build(exit),
      document(kVlessExit + kFreedomRouted,
               kDefaultCheck + R"({"type":"field",)" + kPrivate +
                   R"(,"outboundTag":"block"},{"type":"field","network":"tcp,udp","outboundTag":"direct"})"));

  // Except mode with LAN access and programs: the programs and the LAN go directly.
  XrayRouting except;
  except.allowLan = true;
  except.processes = {QStringLiteral("game.exe")};
  route(except);
  EXPECT_EQ(
      build(exit),
      document(
          kVlessExit + kFreedomRouted,
          kDefaultCheck + R"({"type":"field",)" + kPrivate +
              R"(,"outboundTag":"direct"},{"type":"field","process":["game.exe"],"outboundTag":"direct"},)"
              R"({"type":"field","network":"tcp,udp","outboundTag":"exit"})"));

  // Named check hosts: a name rule, then an address rule; then every list, in order, to the exit.
  probeHosts("Speed.Example.NET.:443", "[2001:DB8::1]:8443");
  XrayRouting only;
  only.allowLan = true;
  only.onlyListed = true;
  only.processes = {QStringLiteral("browser.exe")};
  only.domains = {QStringLiteral("domain:youtube.com"), QStringLiteral("full:music.example.com")};
  only.ipRanges = {QStringLiteral("198.51.100.0/24")};
  route(only);
  // "Speed.Example.NET.:443" loses its port and its final dot and is lowered to
  // "full:speed.example.net". "[2001:DB8::1]:8443" loses brackets and port and becomes the single
  // address "2001:db8::1/128".
  EXPECT_EQ(
      build(exit),
      document(
          kVlessExit + kFreedomRouted,
          R"({"type":"field","domain":["full:speed.example.net"],"outboundTag":"exit"},)"
          R"({"type":"field","ip":["2001:db8::1/128"],"outboundTag":"exit"},{"type":"field",)" +
              kPrivate +
              R"(,"outboundTag":"direct"},{"type":"field","process":["browser.exe"],"outboundTag":"exit"},)"
              R"({"type":"field","domain":["domain:youtube.com","full:music.example.com"],"outboundTag":"exit"},)"
              R"({"type":"field","ip":["198.51.100.0/24"],"outboundTag":"exit"},)"
              R"({"type":"field","network":"tcp,udp","outboundTag":"direct"})"));
}

TEST_F(XrayConfigTest, CheckHostRulesHoldEachHostOnceAndOnlyWhenThereIsOne) {
  const struct {
    const char* name;
    const char* speedTest;
    const char* webSite;
    const char* checkRules;  // the rules before the private ranges
  } cases[] = {
      {"one name twice, with and without a port", "check.example.com:443", "CHECK.example.com",
       R"([{"type":"field","domain":["full:check.example.com"],"outboundTag":"exit"}])"},
      {"one address twice", "192.0.2.1:80", "192.0.2.1",
       R"([{"type":"field","ip":["192.0.2.1/32"],"outboundTag":"exit"}])"},
      {"a name and an address", "192.0.2.9:8080", "speed.example.com:443",
       R"([{"type":"field","domain":["full:speed.example.com"],"outboundTag":"exit"},)"
       R"({"type":"field","ip":["192.0.2.9/32"],"outboundTag":"exit"}])"},
      {"two names", "a.example.com", "b.example.com:8443",
       R"([{"type":"field","domain":["full:a.example.com","full:b.example.com"],"outboundTag":"exit"}])"},
      {"bare and bracketed IPv6", "::1", "[::1]:443",
       R"([{"type":"field","ip":["::1/128"],"outboundTag":"exit"}])"},
  };
  // Check rules appear only while a hook is set, so some routing is needed here; its lists stay
  // empty because only the rules before the private ranges are compared.
  XrayRouting routing;
  routing.allowLan = true;
  route(routing);
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    probeHosts(row.speedTest, row.webSite);
    const Json rules = Json::parse(build(hopOf(kVlessServer, Transport::vless)))["routing"]["rules"];
    Json before = Json::array();
    for (const Json& rule : rules) {
      // A check rule holds at most two addresses, one per host, so a list of eight can only be the
      // private ranges. If a range is added to or removed from that list, this number has to
      // follow, or the loop will collect the remaining rules too.
      if (rule.contains("ip") && rule["ip"].size() == 8) break;  // the private ranges
      before.push_back(rule);
    }
    EXPECT_EQ(before.dump(), row.checkRules);
  }
}

TEST_F(XrayConfigTest, AnAmneziaWgHopIsRefusedAsExitAndAsEntry) {
  const char* server = R"({"hostname":"awg.example.net","country":"DE","location":"Berlin",
    "awg":{"port":51820,"publicKey":"SyQaFOX8f+Rw179Dz19G/KLRSC220Z+9T96yYuJripE="}})";
  const TunnelHop awg = hopOf(server, Transport::awg);
  const TunnelHop vless = hopOf(kVlessServer, Transport::vless);
  // Covers both positions: the refused hop as a lone exit, and as the entry in front of a valid
  // VLESS exit, where looking at the exit alone would not be enough.
  for (const auto& [exit, entry] :
       {std::pair{awg, std::optional<TunnelHop>()}, std::pair{vless, std::optional{awg}}}) {
    // The exception is caught by hand because its message is checked as well as its type. Any
    // other exception type leaves the test and fails it.
    try {
      XrayConfig::build(exit, entry);
      ADD_FAILURE() << "built a document with an AmneziaWG hop";
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), "Xray has no AmneziaWG outbound");
    }
  }
  // A hop made by hand without its endpoint is refused too, never read past the end.
  TunnelHop handMade = vless;
  // The server text has only a "vless" section, so from here the hop claims a transport for which
  // it has no endpoint.
  handMade.transport = Transport::hysteria2;
  EXPECT_THROW(XrayConfig::build(handMade), std::invalid_argument);
}

TEST_F(XrayConfigTest, TheDocumentNamesTheServicesDefaultResolvers) {
  // Takes away any value set on the machine that runs the tests, so that the service answers with
  // its own defaults.
  const zelmor::testing::ScopedEnv unset("ZELMOR_DEFAULT_DNS", std::nullopt);
  brenvik::Settings::resetForTesting();
  QStringList service;
  for (const std::string& address : brenvik::Settings::defaultDnsServers())
    service << QString::fromStdString(address);
  // The app and the service each give their own list of resolvers. Comparing the two, and then the
  // document with the literal addresses, makes a change on one side alone fail here.
  EXPECT_EQ(AppConfig::dnsServers(), service);
  EXPECT_EQ(service.size(), 2);
  const Json built = Json::parse(build(hopOf(kVlessServer, Transport::vless)));
  EXPECT_EQ(built["dns"]["servers"], Json::parse(R"(["1.1.1.1","8.8.8.8"])"));
  // Drops the settings read under this test's environment, so that later tests start afresh.
  brenvik::Settings::resetForTesting();
}

class EngineDocumentTable : public ::testing::TestWithParam<zelmor::testing::EngineDocumentCase> {
protected:
  // Keeps a routing set while one case is built from reaching the next case.
  void TearDown() override { XrayConfig::routingHook = nullptr; }

  // The service's rewrite below may log: into this test's folder, never the machine's.
  QTemporaryDir _dir;
  // Must stay declared after _dir: members are initialised in the order of declaration, and this
  // one reads the folder's path. It is also destroyed first, so the variable is restored before
  // the folder is removed.
  zelmor::testing::ScopedEnv _programData{"ProgramData", _dir.path().toUtf8()};
};

// Follows a document the way the app's output travels: built, wrapped as a JSON text, rewritten by
// the service, then given to the load checks. Each stage has its own expectations, so a failure
// shows which side broke the format.
TEST_P(EngineDocumentTable, PassesTheServicesRewriteAndTheEnginesLoadChecks) {
  const std::string text = GetParam().build().toStdString();
  const Json app = Json::parse(text);
  for (const Json& outbound : app.at("outbounds")) {
    // "block" carries no settings, and neither does "direct" without routing.
    if (!outbound.contains("settings")) continue;
    const Json& settings = outbound.at("settings");
    // VLESS keeps its port inside "vnext", Hysteria directly in the settings next to its version.
    // A null pointer marks a field this outbound lacks. The type is checked because a port written
    // as 443.0 or "443" would still be valid JSON.
    for (const Json* number : {settings.contains("vnext") ? &settings.at("vnext").at(0).at("port") : nullptr,
                               settings.contains("port") ? &settings.at("port") : nullptr,
                               settings.contains("version") ? &settings.at("version") : nullptr}) {
      if (number != nullptr) {
        EXPECT_TRUE(number->is_number_integer()) << number->dump();
      }
    }
  }

  // The app sends the document as a JSON text inside "config"; the service keeps four sections.
  const auto rewritten = brenvik::buildXrayConfig(nlohmann::json(text).dump(), [](const std::string& host) {
    // Takes the place of name lookup, so the test needs no network: "localhost" gets a fixed
    // address and other hosts come back as they are.
    return host == "localhost" ? std::string("127.0.0.1") : host;
  });
  ASSERT_TRUE(rewritten) << rewritten.error().message();
  const nlohmann::json service = nlohmann::json::parse(rewritten.value());
  // Parsed again with the type that sorts its keys, which is the type of the service's result, so
  // the sections are compared by content and not by key order.
  const nlohmann::json sorted = nlohmann::json::parse(text);
  for (const char* section : {"dns", "routing", "policy"})
    EXPECT_EQ(service[section], sorted[section]) << section;
  // Outbounds are compared by number only, which shows that none was dropped or added; whether
  // their content is usable is left to the load check below.
  EXPECT_EQ(service["outbounds"].size(), sorted["outbounds"].size());
  EXPECT_EQ(service["inbounds"][0]["sniffing"], sorted["inbounds"][0]["sniffing"]);
  // The check runs on the service's result and not on the app's text, since the rewritten document
  // is what leaves the service.
  const auto loaded = brenvik::sim::checkEngineLoad(service);
  EXPECT_TRUE(loaded) << loaded.error().message();
}

// Names each test after its case. googletest needs these names to be unique, so two cases must not
// reduce to the same one.
INSTANTIATE_TEST_SUITE_P(XrayConfig, EngineDocumentTable,
                         ::testing::ValuesIn(zelmor::testing::engineDocumentCases()),
                         [](const auto& info) { return zelmor::testing::paramName(info.param.name); });

}  // namespace
