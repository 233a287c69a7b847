/*
 * Checks how an engine document from the app becomes the one the service builds, using
 * kAppDocument and small documents aimed at single rules. buildXrayConfig() decodes the input,
 * refuses forbidden content, puts in its own log and inbound, and passes server names through the
 * resolver it is given. checkOutbounds(), checkSections() and resolveOutbounds() are also called
 * directly, so that their exact errors and calls can be compared. The built text then feeds
 * summarizeConfig() and documentSecrets(), which serve to keep keys and passwords out of readable
 * texts.
 */
#include "service/tunnel/xray_config.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include "service/common/log.h"
#include "service/pipe/pipe_json.h"
#include "tests/service/service_test_env.h"

namespace brenvik {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

// A double-hop document in the shape the app builds: a VLESS exit through a Hysteria 2 entry.
const char* const kAppDocument = R"({
  "log": {"loglevel": "warning", "access": "none"},
  "dns": {"servers": ["1.1.1.1", "8.8.8.8"]},
  "inbounds": [{"tag": "tun", "protocol": "tun", "settings": {"name": "tun0", "mtu": 1500},
                "sniffing": {"enabled": true, "destOverride": ["http", "tls", "quic"]}}],
  "outbounds": [
    {"tag": "exit", "protocol": "vless",
     "settings": {"vnext": [{"address": "exit.example.net", "port": 443,
                             "users": [{"id": "6f1c2b8e-user-uuid", "encryption": "none", "flow": "xtls-rprx-vision"}]}]},
     "streamSettings": {"network": "raw", "security": "reality",
                        "realitySettings": {"serverName": "www.example.com", "publicKey": "REALITYPUBLICKEY",
                                            "fingerprint": "chrome", "shortId": "abcd1234"},
                        "sockopt": {"dialerProxy": "entry"}}},
    {"tag": "entry", "protocol": "hysteria",
     "settings": {"version": 2, "address": "entry.example.net", "port": 8443},
     "streamSettings": {"network": "hysteria", "hysteriaSettings": {"version": 2, "auth": "HYSTERIAPASSWORD"},
                        "security": "tls",
                        "tlsSettings": {"serverName": "entry.example.net", "alpn": ["h3"],
                                        "pinnedPeerCertSha256": "PINPINPIN"},
                        "finalmask": {"udp": [{"type": "salamander", "settings": {"password": "OBFSPASSWORD"}}]}}},
    {"tag": "direct", "protocol": "freedom", "settings": {"domainStrategy": "UseIPv4"}},
    {"tag": "block", "protocol": "blackhole"}
  ],
  "policy": {"levels": {"0": {"handshake": 4, "uplinkOnly": 1, "downlinkOnly": 1}}},
  "routing": {"domainStrategy": "AsIs", "rules": [
    {"type": "field", "ip": ["10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16"], "outboundTag": "direct"},
    {"type": "field", "process": ["a.exe", "b.exe"], "outboundTag": "direct"},
    {"type": "field", "network": "tcp,udp", "outboundTag": "exit"}
  ]},
  "stats": {}
})";

// Fixed answers keep the builds independent of any network. An unknown name comes back unchanged,
// so the small documents need no entries here.
std::string fakeResolve(const std::string& name) {
  if (name == "exit.example.net") return "203.0.113.7";
  if (name == "entry.example.net") return "198.51.100.9";
  return name;
}

class XrayConfigTest : public testing::ServiceTestEnv {};

TEST_F(XrayConfigTest, ObjectAndTextFormsGiveTheSameDocument) {
  // The inner dump() writes the document as JSON text, json() makes one string value of it, and
  // the outer dump() quotes and escapes that string. So asText begins with a quotation mark where
  // kAppDocument begins with a brace.
  const std::string asText = json(json::parse(kAppDocument).dump()).dump();
  const auto fromObject = buildXrayConfig(kAppDocument, fakeResolve);
  const auto fromText = buildXrayConfig(asText, fakeResolve);
  ASSERT_TRUE(fromObject.ok()) << fromObject.error().message();
  ASSERT_TRUE(fromText.ok()) << fromText.error().message();
  // The results are compared as text, so spacing and key order must agree too, although the two
  // inputs are laid out differently.
  EXPECT_EQ(fromObject.value(), fromText.value());
}

TEST_F(XrayConfigTest, KeepsTheAppsSectionsAndPutsInItsOwnLogAndInbound) {
  const auto built = buildXrayConfig(kAppDocument, fakeResolve);
  ASSERT_TRUE(built.ok()) << built.error().message();
  // json::parse() would accept line breaks as well, so the one-line form needs a check of its own.
  EXPECT_EQ(built.value().find('\n'), std::string::npos);
  const json document = json::parse(built.value());
  const json app = json::parse(kAppDocument);

  // The app's document has a "stats" section, so this shows that a section outside the kept ones
  // is dropped and not copied through.
  EXPECT_FALSE(document.contains("stats"));
  // The app's own choice of log level and access log must have no effect.
  EXPECT_EQ(document["log"], xrayLogConfig());
  EXPECT_EQ(document["dns"], app["dns"]);
  EXPECT_EQ(document["routing"], app["routing"]);
  EXPECT_EQ(document["policy"], app["policy"]);
  // The app's name "tun0" must give way to the service's adapter name, while its sniffing section
  // must survive. The MTU and the DNS servers equal the app's here, so this comparison alone does
  // not show where the build takes them from.
  const json expectedInbound = json::parse(R"({"tag": "tun", "protocol": "tun",
    "settings": {"name": "Zelmor", "desc": "Zelmor VPN", "mtu": 1500,
                 "gateway": ["172.19.0.1/30", "fdfe:dcba:9876::1/126"], "dns": ["1.1.1.1", "8.8.8.8"],
                 "autoSystemRoutingTable": ["0.0.0.0/0", "::/0"], "autoOutboundsInterface": "auto"},
    "sniffing": {"enabled": true, "destOverride": ["http", "tls", "quic"]}})");
  // Comparing with an array of one also fails if the app's inbound is left standing beside the new
  // one.
  EXPECT_EQ(document["inbounds"], json::array({expectedInbound}));

  // Only the servers' names changed in the outbounds.
  json expectedOutbounds = app["outbounds"];
  // The two protocols keep their server in different places: vless in a "vnext" list, hysteria
  // directly in "settings". The entry's "serverName" holds the same host name as its address and
  // must stay a name, so replacing the text everywhere would fail the comparison.
  expectedOutbounds[0]["settings"]["vnext"][0]["address"] = "203.0.113.7";
  expectedOutbounds[1]["settings"]["address"] = "198.51.100.9";
  EXPECT_EQ(document["outbounds"], expectedOutbounds);
  // Keys sorted at every level, the pipe's answer form.
  EXPECT_EQ(built.value(), encodeJson(document));
}

TEST_F(XrayConfigTest, TheLastTunInboundDecidesTheSniffing) {
  // Wraps the inbounds in a document with one allowed outbound, because a document without
  // outbounds is refused. The text "absent" keeps a missing section apart from one that is present
  // but null.
  const auto sniffingOf = [](const std::string& inbounds) {
    const std::string app = R"({"outbounds": [{"protocol": "freedom"}], "inbounds": )" + inbounds + "}";
    const auto built = buildXrayConfig(app, fakeResolve);
    EXPECT_TRUE(built.ok());
    const json inbound = json::parse(built.value())["inbounds"][0];
    return inbound.contains("sniffing") ? inbound["sniffing"] : json("absent");
  };
  // Both inbounds are of the tun kind and the second wins, so the result is false although the
  // first says true.
  EXPECT_EQ(sniffingOf(R"([{"protocol": "tun", "sniffing": {"enabled": true}},
                          {"protocol": "tun", "sniffing": {"enabled": false}}])"),
            json::parse(R"({"enabled": false})"));
  // The last tun inbound has no sniffing section, and the earlier one does not fill the gap.
  EXPECT_EQ(sniffingOf(R"([{"protocol": "tun", "sniffing": {"enabled": true}}, {"protocol": "tun"}])"),
            "absent");
  // The socks inbound and the bare number come later but are not tun inbounds, so they are passed
  // over and the first entry still decides.
  EXPECT_EQ(sniffingOf(R"([{"protocol": "tun", "sniffing": {"enabled": true}}, {"protocol": "socks"}, 7])"),
            json::parse(R"({"enabled": true})"));
  // An object in place of the list counts as no tun inbound, and the build still succeeds.
  EXPECT_EQ(sniffingOf(R"({"protocol": "tun"})"), "absent");
  // A null section is carried over as null, which is a different result from "absent".
  EXPECT_EQ(sniffingOf(R"([{"protocol": "tun", "sniffing": null}])"), nullptr);
}

TEST_F(XrayConfigTest, NullSectionsAreCopiedAsNull) {
  const auto built =
      buildXrayConfig(R"({"outbounds": [{"protocol": "blackhole"}], "dns": null, "routing": null,
                                         "policy": null})",
                      fakeResolve);
  ASSERT_TRUE(built.ok()) << built.error().message();
  const json document = json::parse(built.value());
  for (const char* section : {"dns", "routing", "policy"}) {
    // This has to stop the test when the key is missing, because operator[] on a const json is
    // undefined for a key that is not there.
    ASSERT_TRUE(document.contains(section)) << section;
    EXPECT_TRUE(document[section].is_null()) << section;
  }
}

// Each case must fail while the input is being decoded, before its outbounds matter, and the
// message must start with "config: " whichever form the input has.
TEST_F(XrayConfigTest, ConfigThatHoldsNoObjectIsRefused) {
  struct Case {
    std::string config;
    // Only the start is compared, since after "config: " a syntax error may go on in the parser's
    // own words.
    std::string prefix;
  };
  // A quoted text is unwrapped before its type is judged, so "[1]" in quotes is refused as an
  // array and not as a string. The text case with 64 brackets is 66 levels deep, because the
  // document and its "routing" object count too, which is just over the limit of 64. The 20000
  // brackets are for a decoder that would recurse without a bound. A double ends near 1.8e308, so
  // 1e400 overflows in either sign.
  const Case cases[] = {
      {"[1, 2]", "config: cannot decode array as an object"},
      {"\"[1]\"", "config: cannot decode array as an object"},
      {"\"{broken\"", "config: "},
      {"{broken", "config: "},
      {"42", "config: cannot decode number as an object"},
      // Deeper than any document of the app, in either form, and numbers a double cannot hold.
      {R"({"outbounds": [{"protocol": "freedom"}], "routing": )" + std::string(20000, '[') +
           std::string(20000, ']') + "}",
       "config: nested deeper than 64 levels"},
      {json(R"({"routing": {"rules": )" + std::string(64, '[') + std::string(64, ']') + "}}").dump(),
       "config: nested deeper than 64 levels"},
      {json(R"({"outbounds": [{"protocol": "freedom", "settings": {"port": 1e400}}]})").dump(),
       "config: number overflow parsing '1e400'"},
      {R"({"outbounds": [{"protocol": "freedom", "settings": {"port": -1e400}}]})",
       "config: number overflow parsing '-1e400'"},
  };
  for (const auto& [config, prefix] : cases) {
    const auto built = buildXrayConfig(config, fakeResolve);
    // Ends the test when a build succeeds, because error() below needs a result that failed.
    ASSERT_FALSE(built.ok()) << config;
    EXPECT_TRUE(built.error().message().starts_with(prefix)) << config << ": " << built.error().message();
  }
}

TEST_F(XrayConfigTest, OutboundCheck) {
  struct Case {
    const char* outbounds;
    const char* error;  // empty: passes
  };
  // The first refused outbound gives the message: socks ahead of a freedom outbound with a
  // redirect reports socks. A missing protocol, or an element that is no object, is shown as
  // <nil>, and the number 5 as 5. A redirect of null passes, while the text "x" is refused without
  // being a real address. When two spellings of a name stand side by side, an allowed value under
  // one does not hide a forbidden value under the other, as with "vless" and "vmess".
  const Case cases[] = {
      {R"([{"protocol": "vless"}, {"protocol": "hysteria"}, {"protocol": "freedom"}, {"protocol": "blackhole"}])",
       ""},
      {R"([])", "config: no outbounds"},
      {R"({"protocol": "vless"})", "config: no outbounds"},
      {R"(null)", "config: no outbounds"},
      {R"([{"protocol": "vless"}, {"protocol": "vmess"}])", "config: outbound vmess not allowed"},
      {R"([{"tag": "x"}])", "config: outbound <nil> not allowed"},
      {R"([7])", "config: outbound <nil> not allowed"},
      {R"([{"protocol": 5}])", "config: outbound 5 not allowed"},
      {R"([{"protocol": "freedom", "settings": {"redirect": null}}])", ""},
      {R"([{"protocol": "freedom", "settings": {"redirect": "127.0.0.1:22"}}])",
       "config: freedom redirect not allowed"},
      {R"([{"protocol": "socks"}, {"protocol": "freedom", "settings": {"redirect": "x"}}])",
       "config: outbound socks not allowed"},
      // The engine reads names in any letter case.
      {R"([{"protocol": "vless", "Protocol": "vmess"}])", "config: outbound vmess not allowed"},
      {R"([{"PROTOCOL": "socks"}])", "config: outbound socks not allowed"},
      {R"([{"Protocol": "freedom"}])", ""},
      {R"([{"protocol": "freedom", "Settings": {"Redirect": "127.0.0.1:22"}}])",
       "config: freedom redirect not allowed"},
      {R"([{"protocol": "freedom", "settings": {"redirect": null}, "SETTINGS": {"reDirect": "x"}}])",
       "config: freedom redirect not allowed"},
  };
  for (const auto& [outbounds, error] : cases) {
    const Status checked = checkOutbounds(json::parse(outbounds));
    // A passing check becomes an empty string, so one comparison covers both outcomes and a wrong
    // message fails as well as a wrong verdict.
    EXPECT_EQ(checked.ok() ? std::string() : checked.error().message(), error) << outbounds;
  }
}

// Two kinds of rule meet here. In dns, policy, routing and sniffing, a member the app does not
// write is refused, such as "bufferSize". In stream settings unknown members pass, such as
// "spiderX", and particular ones are refused, such as "masterKeyLog" or "keyFile".
TEST_F(XrayConfigTest, SectionsHoldOnlyWhatTheAppWrites) {
  // An error gives the path to the member in the document's own spelling, with list positions
  // counted from 0: "rules[1].port" is the port of the second rule. A sniffing error starts at the
  // section itself, without the position of its inbound.
  struct Case {
    const char* document;
    const char* error;  // empty: passes
  };
  // The bytes C5 BF are the long s in UTF-8, which Unicode case folding turns into a plain s, so
  // that name must count as "streamSettings". In the file cases, the part between "ext:" and the
  // next colon is the file name: "custom.dat" passes, while "../x", "/etc/passwd", "sub\x.dat",
  // ".." and an empty name are refused. "EXT:" is treated like "ext:", and a value may be a single
  // string instead of a list, in which case the error has no index.
  const Case cases[] = {
      {kAppDocument, ""},
      {R"({"dns": {"servers": ["1.1.1.1"], "hosts": {"a": "b"}}})", "config: dns.hosts not allowed"},
      {R"({"policy": {"system": {"statsInboundUplink": true}}})", "config: policy.system not allowed"},
      {R"({"policy": {"levels": {"0": {"handshake": 4, "bufferSize": 1}}}})",
       "config: policy.levels.0.bufferSize not allowed"},
      {R"({"routing": {"balancers": []}})", "config: routing.balancers not allowed"},
      {R"({"routing": {"rules": [{"type": "field", "network": "tcp"}, {"port": "22", "outboundTag": "x"}]}})",
       "config: routing.rules[1].port not allowed"},
      {R"({"inbounds": [{"protocol": "tun", "sniffing": {"enabled": true, "routeOnly": true}}]})",
       "config: sniffing.routeOnly not allowed"},
      {R"({"outbounds": [{"protocol": "hysteria", "streamSettings": {"tlsSettings": {"masterKeyLog": "/tmp/k"}}}]})",
       "config: outbounds[0].streamSettings.tlsSettings.masterKeyLog not allowed"},
      {R"({"outbounds": [{}, {"streamSettings": {"tlsSettings": {"certificates": [{"certificateFile": "/etc/shadow"}]}}}]})",
       "config: outbounds[1].streamSettings.tlsSettings.certificates[0].certificateFile not allowed"},
      {R"({"outbounds": [{"streamSettings": {"tlsSettings": {"certificates": [{"keyFile": "/root/k"}]}}}]})",
       "config: outbounds[0].streamSettings.tlsSettings.certificates[0].keyFile not allowed"},
      // The server may change any other stream member.
      {R"({"outbounds": [{"streamSettings": {"network": "xhttp", "xhttpSettings": {"path": "/x"},
                                             "realitySettings": {"spiderX": "/"}}}]})",
       ""},
      {R"({"dns": null, "policy": null, "routing": null})", ""},
      // Member names in any letter case, at every level, an outbound's own keys included.
      {R"({"outbounds": [{"StreamSettings": {"tlsSettings": {"masterKeyLog": "/tmp/k"}}}]})",
       "config: outbounds[0].StreamSettings.tlsSettings.masterKeyLog not allowed"},
      {R"({"outbounds": [{"streamSettings": {"TlsSettings": {"certificates": [{"CertificateFile": "/etc/shadow"}]}}}]})",
       "config: outbounds[0].streamSettings.TlsSettings.certificates[0].CertificateFile not allowed"},
      {R"({"outbounds": [{"streamSettings": {"tlsSettings": {"certificates": [{"KEYFILE": "/root/k"}]}}}]})",
       "config: outbounds[0].streamSettings.tlsSettings.certificates[0].KEYFILE not allowed"},
      {R"({"outbounds": [{"streamSettings": {"tlsSettings": {"masterkeylog": "/tmp/k"}}}]})",
       "config: outbounds[0].streamSettings.tlsSettings.masterkeylog not allowed"},
      {"{\"outbounds\": [{\"\xC5\xBFtreamSettings\": {\"dsSettings\": {\"path\": \"/run/x\"}}}]}",
       "config: outbounds[0].\xC5\xBFtreamSettings.dsSettings not allowed"},
      {R"({"outbounds": [{"protocol": "vless", "settings": {"keyFile": "/root/k"}}]})",
       "config: outbounds[0].settings.keyFile not allowed"},
      {R"({"Dns": {"Hosts": {"a": "b"}}})", "config: Dns.Hosts not allowed"},
      {R"({"routing": {"Rules": [{"outboundTag": "x"}, {"Port": "22"}]}})",
       "config: routing.Rules[1].Port not allowed"},
      {R"({"routing": {"RULES": [{"OutboundTag": "x", "IP": ["10.0.0.0/8"]}], "DomainStrategy": "AsIs"}})",
       ""},
      {R"({"policy": {"Levels": {"0": {"Handshake": 4, "BufferSize": 1}}}})",
       "config: policy.Levels.0.BufferSize not allowed"},
      {R"({"inbounds": [{"protocol": "tun", "Sniffing": {"RouteOnly": true}}]})",
       "config: Sniffing.RouteOnly not allowed"},
      // A file named by a rule or a DNS server stays a bare name in the engine's folder.
      {R"({"routing": {"rules": [{"domain": ["geosite:cn", "ext:custom.dat:ads"], "ip": ["ext:ip.dat:x"]}]},
           "dns": {"servers": [{"address": "1.1.1.1", "domains": ["ext:custom.dat:ads"], "expectIPs": ["geoip:cn"]}]}})",
       ""},
      {R"({"routing": {"rules": [{"type": "field", "domain": ["geosite:cn", "ext:../x:y"]}]}})",
       "config: routing.rules[0].domain[1] not allowed"},
      {R"({"routing": {"rules": [{"ip": ["EXT:/etc/passwd:y"]}]}})",
       "config: routing.rules[0].ip[0] not allowed"},
      {R"({"routing": {"rules": [{"domain": "ext:sub\\x.dat:y"}]}})",
       "config: routing.rules[0].domain not allowed"},
      {R"({"routing": {"rules": [{"domain": ["ext::y"]}]}})",
       "config: routing.rules[0].domain[0] not allowed"},
      {R"({"dns": {"servers": ["1.1.1.1", {"address": "8.8.8.8", "domains": ["ext:../x:y"]}]}})",
       "config: dns.servers[1].domains[0] not allowed"},
      {R"({"dns": {"servers": [{"address": "8.8.8.8", "expectIPs": ["ext:..:y"]}]}})",
       "config: dns.servers[0].expectIPs[0] not allowed"},
  };
  for (const auto& [document, error] : cases) {
    // Called without the rest of the build, so a case can hold just the section it is about and
    // needs no valid outbounds.
    const Status checked = checkSections(json::parse(document));
    EXPECT_EQ(checked.ok() ? std::string() : checked.error().message(), error) << document;
  }
  // The build refuses such a document.
  const auto built =
      buildXrayConfig(R"({"outbounds": [{"protocol": "vless"}], "dns": {"hosts": {}}})", fakeResolve);
  ASSERT_FALSE(built.ok());
  // The outbound is an allowed one, so the refusal can only come from the section check. The empty
  // "hosts" object shows that the name alone is enough.
  EXPECT_EQ(built.error().message(), "config: dns.hosts not allowed");
}

TEST_F(XrayConfigTest, ResolvesOnlyTheServerAddresses) {
  // Real server addresses stand among shapes that must be passed over without an error: the bare 5
  // and the numeric address in "vnext", the server list of a freedom outbound, settings that are a
  // string, and an outbound that is a string.
  json outbounds = json::parse(R"([
    {"protocol": "hysteria", "settings": {"address": "a.example", "port": 1}},
    {"protocol": "vless", "settings": {"vnext": [{"address": "b.example"}, 5, {"address": 7}, {"address": "c.example"}]}},
    {"protocol": "freedom", "settings": {"domainStrategy": "UseIPv4", "servers": [{"address": "d.example"}]}},
    {"protocol": "vless", "settings": "e.example"},
    "f.example"
  ])");
  std::vector<std::string> asked;
  // The resolver records each name and returns a visibly changed one, so the test can tell both
  // what was asked and where the answer was written.
  resolveOutbounds(outbounds, [&](const std::string& name) {
    asked.push_back(name);
    return "resolved-" + name;
  });
  // Number and order count as well: a name asked twice, or any question about d.example, e.example
  // or f.example, would fail.
  EXPECT_EQ(asked, (std::vector<std::string>{"a.example", "b.example", "c.example"}));
  EXPECT_EQ(outbounds[0]["settings"]["address"], "resolved-a.example");
  // The index is 3 because the two skipped entries keep their places in the list.
  EXPECT_EQ(outbounds[1]["settings"]["vnext"][3]["address"], "resolved-c.example");
  // This address has a familiar shape but belongs to a freedom outbound, which is no server of the
  // tunnel, so it stays unresolved.
  EXPECT_EQ(outbounds[2]["settings"]["servers"][0]["address"], "d.example");
}

TEST_F(XrayConfigTest, SummaryShowsServersAndRulesButNoSecret) {
  const auto built = buildXrayConfig(kAppDocument, fakeResolve);
  ASSERT_TRUE(built.ok());
  // The summary is made from the built text, so it shows the resolved server addresses and not the
  // app's names.
  const std::string summary = summarizeConfig(built.value());
  // The number after a rule's member is its count of values: "ip(3)" for three prefixes,
  // "network(1)" for one string. "via" repeats the outbound's "dialerProxy". The entry outbound
  // has no fingerprint, which is written as <nil>, whereas its missing "via" and "flow" are left
  // out altogether.
  EXPECT_EQ(
      summary,
      "outbound exit: vless 203.0.113.7:443 net=raw security=reality sni=www.example.com fp=chrome via=entry "
      "flow=xtls-rprx-vision\n"
      "outbound entry: hysteria 198.51.100.9:8443 net=hysteria security=tls sni=entry.example.net fp=<nil>\n"
      "outbound direct: freedom\n"
      "outbound block: blackhole\n"
      "routing: 3 rules, domainStrategy=AsIs\n"
      "  -> direct: ip(3)\n"
      "  -> direct: process(2)\n"
      "  -> exit: network(1)\n"
      "dns: [\"1.1.1.1\",\"8.8.8.8\"]\n");
  // States the rule apart from the exact text above, so that a later change to the expected
  // summary cannot let one of these values in unnoticed.
  for (const char* secret : {"6f1c2b8e-user-uuid", "REALITYPUBLICKEY", "abcd1234", "HYSTERIAPASSWORD",
                             "OBFSPASSWORD", "PINPINPIN"}) {
    EXPECT_THAT(summary, Not(HasSubstr(secret)));
  }
}

TEST_F(XrayConfigTest, SummaryOfOddShapes) {
  // Text that is no JSON and JSON that is no object give the same word, so a caller gets a
  // printable answer in either case.
  EXPECT_EQ(summarizeConfig("not json"), "unreadable");
  EXPECT_EQ(summarizeConfig("[1]"), "unreadable");
  // Malformed entries are still listed: the outbound 7 shows <nil> for tag and protocol, and the
  // rule 3 counts towards "2 rules" but has nothing after its arrow. An "ip" given as a plain
  // string counts as one value, and a "dns" object without servers prints null.
  EXPECT_EQ(summarizeConfig(
                R"({"outbounds": [7], "routing": {"rules": [3, {"domain": ["a"], "ip": "x"}]}, "dns": {}})"),
            "outbound <nil>: <nil>\n"
            "routing: 2 rules, domainStrategy=<nil>\n"
            "  -> <nil>: \n"
            "  -> <nil>: domain(1) ip(1)\n"
            "dns: null\n");
}

TEST_F(XrayConfigTest, SecretsAreScrubbedFromTexts) {
  const auto built = buildXrayConfig(kAppDocument, fakeResolve);
  ASSERT_TRUE(built.ok());
  // The secrets are collected from the built document, so their values must have come through the
  // build unchanged for the texts below to match.
  const auto secrets = documentSecrets(built.value());
  // One secret stands here twice, because each occurrence has to be replaced and not just the
  // first.
  const std::string scrubbed = scrubSecrets(
      "bad user 6f1c2b8e-user-uuid with auth HYSTERIAPASSWORD and OBFSPASSWORD twice OBFSPASSWORD", secrets);
  EXPECT_EQ(scrubbed, "bad user [redacted] with auth [redacted] and [redacted] twice [redacted]");
  // The public key and the short id are treated as secrets too, not just user ids and passwords.
  EXPECT_EQ(scrubSecrets("key REALITYPUBLICKEY id abcd1234", secrets), "key [redacted] id [redacted]");
  // Names in any letter case hold secrets too, as the engine reads them.
  const auto upper = documentSecrets(
      R"({"outbounds": [{"settings": {"vnext": [{"users": [{"ID": "UPPER-CASE-ID"}]}], "PassWord": "PW"}}]})");
  // A value as short as "PW" is replaced as well. The two sit at different depths, "ID" in a user
  // inside "vnext" and "PassWord" directly in "settings".
  EXPECT_EQ(scrubSecrets("UPPER-CASE-ID PW", upper), "[redacted] [redacted]");
}

}  // namespace
}  // namespace brenvik
