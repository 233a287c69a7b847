#include "core/vpn/protocol_rules.h"

#include <gtest/gtest.h>

namespace {

using zelmor::ProtocolRules;
using zelmor::RegionRule;
using zelmor::Transport;
using Json = nlohmann::ordered_json;
using Order = std::vector<Transport>;

TEST(ProtocolRules, TransportListsAreTrimmedLowerCasedAndDeduplicated) {
  const struct {
    const char* value;
    std::optional<Order> order;
  } cases[] = {
      {R"([" VLESS ","vless","quic",7])", Order{Transport::vless}},
      {R"(["awg","Hysteria2","vless","awg"])", Order{Transport::awg, Transport::hysteria2, Transport::vless}},
      {R"(["ikev2","wireguard"])", std::nullopt},
      {R"([])", std::nullopt},
      {R"("vless")", std::nullopt},
      {R"({"0":"vless"})", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(ProtocolRules::transports(Json::parse(row.value)), row.order);
  }
}

TEST(ProtocolRules, RegionsSkipMalformedEntriesOneByOne) {
  const auto rules = ProtocolRules::regions(Json::parse(R"({
    "ru": {"ikev2Blocked": true, "protocolOrder": ["awg", "hysteria2"]},
    "DE": {"ikev2Blocked": "yes", "protocolOrder": ["vless"]},
    "cn": {"ikev2Blocked": false},
    "CN": {"ikev2Blocked": true},
    "FR": {"protocolOrder": ["ikev2"]},
    "IR": [],
    "TR": {},
    "us": {"ikev2Blocked": false, "protocolOrder": "vless"}
  })"));
  const std::map<QString, RegionRule> expected{
      {QStringLiteral("RU"), {true, Order{Transport::awg, Transport::hysteria2}}},
      {QStringLiteral("DE"), {std::nullopt, Order{Transport::vless}}},
      {QStringLiteral("CN"), {true, std::nullopt}},
      {QStringLiteral("US"), {false, std::nullopt}},
  };
  EXPECT_EQ(rules, expected);
  EXPECT_TRUE(ProtocolRules::regions(Json::parse(R"([{"RU":{"ikev2Blocked":true}}])")).empty());
  EXPECT_TRUE(ProtocolRules::regions(Json()).empty());
}

}  // namespace
