/*
 * Checks that the simulated engine's load check accepts a document of the app's shape and refuses
 * broken ones with the exact expected error text. One well-formed document serves as the base. The
 * refusal test takes a new copy for each row, breaks it in place, runs the check and compares the
 * whole message. A row therefore shows the effect of its own change and nothing else.
 */
#include "service/platform/sim/engine_load_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace brenvik::sim {
namespace {

using nlohmann::json;

// A document as the service hands it to the engine: two hops, the freedom and blackhole outbounds
// and split rules.
json loadable() {
  // The refusal rows reach into this document by position: outbounds 0 to 3 are exit, entry,
  // direct and block, and rules 0 to 3 match by ip, domain, process and network. Reordering or
  // inserting entries would make them break the wrong one. The port 443.0 is a floating-point
  // number with a whole value and has to be accepted, in contrast to the 1.5 refused below. The
  // exit outbound dials through entry, which gives the dialer row a reference to break.
  return json::parse(R"({
    "outbounds": [
      {"tag": "exit", "protocol": "hysteria",
       "settings": {"version": 2, "address": "192.0.2.10", "port": 8443},
       "streamSettings": {"network": "hysteria", "hysteriaSettings": {"version": 2, "auth": "secret"},
                          "sockopt": {"dialerProxy": "entry"}}},
      {"tag": "entry", "protocol": "vless",
       "settings": {"vnext": [{"address": "192.0.2.20", "port": 443.0,
                               "users": [{"id": "6f1c2a3b", "encryption": "none"}]}]}},
      {"tag": "direct", "protocol": "freedom"},
      {"tag": "block", "protocol": "blackhole"}
    ],
    "routing": {"domainStrategy": "AsIs", "rules": [
      {"type": "field", "ip": ["10.0.0.0/8", "2001:db8::/32", "198.51.100.7"], "outboundTag": "block"},
      {"type": "field", "domain": ["domain:example.com", "full:a.example.com", "regexp:^x", "keyword:shop",
                                   "geosite:category-ads"], "outboundTag": "direct"},
      {"type": "field", "process": ["game.exe"], "outboundTag": "direct"},
      {"type": "field", "network": "tcp,udp", "outboundTag": "exit"}
    ]}
  })");
}

TEST(EngineLoadCheck, TakesTheDocumentsTheAppWrites) {
  const Status checked = checkEngineLoad(loadable());
  EXPECT_TRUE(checked) << checked.error().message();
  // The smallest accepted case: an outbound may lack a tag, and the routing section may be absent
  // altogether.
  EXPECT_TRUE(checkEngineLoad(json::parse(R"({"outbounds": [{"protocol": "freedom"}]})")));
}

TEST(EngineLoadCheck, RefusesWhatAnEngineRefusesAtLoad) {
  // Order matters in the first row. Renaming outbound 3 from block to direct makes a duplicate,
  // but it also leaves rule 0 pointing at a tag that is gone. The outbound error is the one
  // expected, so outbounds must be checked before rules. The port rows use 0 and 65536, the values
  // just outside the range, plus a string and a fraction, and all four give the same message.
  const struct {
    const char* name;
    // Changes the document in place. The row must leave it valid JSON, since only the content is
    // under test.
    std::function<void(json&)> spoil;
    // The first line names the section being built and the line after "> " the cause, with rules
    // counted from 0. Text values appear in quotes, while the number 10 and a missing tag, shown
    // as none, do not.
    const char* error;
  } cases[] = {
      {"two outbounds with one tag", [](json& d) { d["outbounds"][3]["tag"] = "direct"; },
       "failed to build outbound config\n> duplicate outbound tag \"direct\""},
      {"a rule to an unknown tag", [](json& d) { d["routing"]["rules"][3]["outboundTag"] = "nowhere"; },
       "failed to build routing config\n> rule 3: outbound tag \"nowhere\" not found"},
      {"a rule without a tag", [](json& d) { d["routing"]["rules"][0].erase("outboundTag"); },
       "failed to build routing config\n> rule 0: outbound tag none not found"},
      {"a dialer naming no outbound",
       [](json& d) { d["outbounds"][0]["streamSettings"]["sockopt"]["dialerProxy"] = "relay"; },
       "failed to build outbound config\n> outbound \"exit\": dialer proxy \"relay\" not found"},
      {"an ip entry that is a name", [](json& d) { d["routing"]["rules"][0]["ip"][1] = "example.com"; },
       "failed to build routing config\n> rule 0: invalid IP \"example.com\""},
      {"an ip range too long", [](json& d) { d["routing"]["rules"][0]["ip"][0] = "10.0.0.0/33"; },
       "failed to build routing config\n> rule 0: invalid IP \"10.0.0.0/33\""},
      {"an ip entry that is no text", [](json& d) { d["routing"]["rules"][0]["ip"][0] = 10; },
       "failed to build routing config\n> rule 0: invalid IP 10"},
      {"a bare domain", [](json& d) { d["routing"]["rules"][1]["domain"][0] = "example.com"; },
       "failed to build routing config\n> rule 1: invalid domain rule \"example.com\""},
      {"an empty domain", [](json& d) { d["routing"]["rules"][1]["domain"][0] = ""; },
       "failed to build routing config\n> rule 1: invalid domain rule \"\""},
      {"a prefix alone", [](json& d) { d["routing"]["rules"][1]["domain"][1] = "full:"; },
       "failed to build routing config\n> rule 1: invalid domain rule \"full:\""},
      {"an unknown prefix", [](json& d) { d["routing"]["rules"][1]["domain"][1] = "ext:geo.dat:ru"; },
       "failed to build routing config\n> rule 1: invalid domain rule \"ext:geo.dat:ru\""},
      {"a vless server without address",
       [](json& d) { d["outbounds"][1]["settings"]["vnext"][0].erase("address"); },
       "failed to build outbound config\n> vless \"entry\": no address"},
      {"a vless port of 0", [](json& d) { d["outbounds"][1]["settings"]["vnext"][0]["port"] = 0; },
       "failed to build outbound config\n> vless \"entry\": invalid port"},
      {"a vless port past 65535", [](json& d) { d["outbounds"][1]["settings"]["vnext"][0]["port"] = 65536; },
       "failed to build outbound config\n> vless \"entry\": invalid port"},
      {"a vless port as text", [](json& d) { d["outbounds"][1]["settings"]["vnext"][0]["port"] = "443"; },
       "failed to build outbound config\n> vless \"entry\": invalid port"},
      {"a vless user without id",
       [](json& d) { d["outbounds"][1]["settings"]["vnext"][0]["users"][0]["id"] = ""; },
       "failed to build outbound config\n> vless \"entry\": user without id"},
      {"a vless outbound without servers",
       [](json& d) { d["outbounds"][1]["settings"]["vnext"] = json::array(); },
       "failed to build outbound config\n> vless \"entry\": no server"},
      {"a hysteria outbound without address", [](json& d) { d["outbounds"][0]["settings"].erase("address"); },
       "failed to build outbound config\n> hysteria \"exit\": no address"},
      {"a hysteria port of 1.5", [](json& d) { d["outbounds"][0]["settings"]["port"] = 1.5; },
       "failed to build outbound config\n> hysteria \"exit\": invalid port"},
      {"a hysteria outbound without auth",
       [](json& d) { d["outbounds"][0]["streamSettings"]["hysteriaSettings"].erase("auth"); },
       "failed to build outbound config\n> hysteria \"exit\": no auth"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // A new copy for each row, as damage left by an earlier one could be reported first.
    json document = loadable();
    row.spoil(document);
    const Status checked = checkEngineLoad(document);
    // A row that is wrongly accepted has no error to read, so the test stops here.
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message(), row.error);
  }
}

}  // namespace
}  // namespace brenvik::sim
