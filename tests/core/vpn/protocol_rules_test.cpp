/*
 * Checks how the remote configuration's JSON becomes transport orders and per-country rules, and
 * which rule applies to the device. `transports` reads one list, `regions` applies the same
 * reading to each country's entry, and `currentRegion` picks one rule by the device's country. Bad
 * input is dropped piece by piece instead of failing the whole. The last test goes through the
 * stored preferences, so the configuration and the region have to be loaded after each is written.
 */
#include "core/vpn/protocol_rules.h"

#include <gtest/gtest.h>

#include "tests/core/config/api_fixture.h"

namespace {

using zelmor::ProtocolRules;
using zelmor::RegionRule;
using zelmor::Transport;
using Json = nlohmann::ordered_json;
using Order = std::vector<Transport>;

// The first mention of a transport fixes its place, and unknown names and non-strings are skipped:
// [" VLESS ","vless","quic",7] leaves vless alone. When nothing is left, or the value is not an
// array, the result is nullopt and never an empty order.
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
  // Codes are upper-cased, so "cn" and "CN" are one country and the later entry wins: true. This
  // relies on `ordered_json` keeping the document's order; sorted keys would put "CN" first and
  // let false win. An entry with neither a usable flag nor a usable order is dropped, as FR, IR
  // and TR are.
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
  // An absent flag (nullopt) differs from false: DE's "yes" is not a boolean and leaves the flag
  // absent, while US keeps its false although its order is unusable.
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

TEST(ProtocolRules, ElementsAndEntriesThatAreNotWhatTheyShouldBeAreSkippedOneByOne) {
  const struct {
    const char* value;
    std::optional<Order> order;
  } lists[] = {
      {R"(["\tHYSTERIA2\n", " Awg", "v less", "vless ", null, true, ["vless"], {"name":"awg"}])",
       Order{Transport::hysteria2, Transport::awg, Transport::vless}},
      {R"([null, 1.5, {}, [], false])", std::nullopt},
      {R"(["", "   "])", std::nullopt},
      {R"(["Ghost", "Stealth", "Turbo"])", std::nullopt},  // labels are not names
  };
  for (const auto& row : lists) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(ProtocolRules::transports(Json::parse(row.value)), row.order);
  }

  // Only a JSON boolean counts as the flag, so the 1 under "ru" is ignored, and with "ikev2" as
  // its only transport that entry has nothing left. Unknown members such as "extra" do no harm.
  const auto rules = ProtocolRules::regions(Json::parse(R"({
    "RU": {"ikev2Blocked": true},
    "ru": {"ikev2Blocked": 1, "protocolOrder": ["ikev2"]},
    "kz": {"ikev2Blocked": null, "protocolOrder": null},
    "Kz": {"protocolOrder": [" AWG "], "extra": {"deep": [1, 2]}},
    "by": "blocked",
    "IR": null
  })"));
  // A later entry that is dropped does not replace the earlier one of the same code.
  const std::map<QString, RegionRule> expected{
      {QStringLiteral("RU"), {true, std::nullopt}},
      {QStringLiteral("KZ"), {std::nullopt, Order{Transport::awg}}},
  };
  EXPECT_EQ(rules, expected);
  for (const char* value : {R"("RU")", "7", "true"}) {
    SCOPED_TRACE(value);
    EXPECT_TRUE(ProtocolRules::regions(Json::parse(value)).empty());
  }
}

class CurrentRegionTest : public zelmor::testing::ConfigApiFixture {};

TEST_F(CurrentRegionTest, TheRuleOfTheDevicesCountryByItsUpperCaseCode) {
  using zelmor::Preferences;
  using zelmor::Region;
  Preferences::setText(QStringLiteral("remoteConfig"),
                       QStringLiteral(R"({"regions":{"ru":{"protocolOrder":["hysteria2"]},)"
                                      R"("DE":{"ikev2Blocked":false}}})"));
  zelmor::RemoteConfig::load();
  // A stored country wins over the locale: FR with de_DE finds no rule although DE has one. The
  // rule's key "ru" and a stored "ru" both match RU.
  const struct {
    const char* stored;  // "region.country"; null: none
    const char* locale;
    std::optional<RegionRule> rule;
  } cases[] = {
      {"RU", "C", RegionRule{std::nullopt, Order{Transport::hysteria2}}},
      {"ru", "C", RegionRule{std::nullopt, Order{Transport::hysteria2}}},
      {nullptr, "de_DE.UTF-8", RegionRule{false, std::nullopt}},
      {"FR", "de_DE", std::nullopt},
      {nullptr, "C", std::nullopt},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.stored ? row.stored : row.locale);
    if (row.stored)
      Preferences::setText(QStringLiteral("region.country"), QString::fromLatin1(row.stored));
    else
      Preferences::remove(QStringLiteral("region.country"));
    // Both sources of the country are set or cleared in every row, so none carries over from the
    // row before; `load` then has to follow.
    Region::setLocaleNameForTesting(QString::fromLatin1(row.locale));
    Region::load();
    EXPECT_EQ(ProtocolRules::currentRegion(), row.rule);
  }
}

}  // namespace
