/*
 * Checks which transports are tried for a server, in which order, which modes are offered and
 * which server serves as the double-hop entry. Every answer is derived from several stores: the
 * preferences, the device's country, the remote rules, the AmneziaWG keys, split tunnelling and
 * the server list. `given` puts these stores into one case's state, reloading those that keep a
 * loaded copy, and the tests then call `ProtocolSettings`. The entry tests add a fixed catalogue
 * of cities. The last test works on a preference file of its own and checks what is read from it
 * and written to it.
 */
#include "core/vpn/protocol_settings.h"

#include <QFile>
#include <vector>

#include "tests/core/vpn/protocol_fixture.h"

namespace {

using zelmor::ConnectionMode;
using zelmor::Preferences;
using zelmor::ProtocolSettings;
using zelmor::ServerPtr;
using zelmor::Transport;
using Order = std::vector<Transport>;
using Json = nlohmann::ordered_json;

constexpr Transport V = Transport::vless;
constexpr Transport H = Transport::hysteria2;
constexpr Transport A = Transport::awg;

// How ghost stands: available, or missing one of its two conditions.
enum class Ghost { available, flagOff, noKeys };

// Per-country rules as the remote configuration sends them.
const char* const noRules = "{}";
// Leaves vless out, so the cases can tell a last working transport inside the rule from one
// outside it.
const char* const ruAwgHysteria = R"({"RU":{"ikev2Blocked":true,"protocolOrder":["awg","hysteria2"]}})";
// Without ghost nothing of this order remains, which forces the fall back to the country's own
// order.
const char* const ruAwgOnly = R"({"RU":{"protocolOrder":["awg"]}})";
const char* const cnAwgOnly = R"({"CN":{"protocolOrder":["awg"]}})";
const char* const cnVlessHysteria = R"({"CN":{"protocolOrder":["vless","hysteria2"]}})";
const char* const irBlocked = R"({"IR":{"ikev2Blocked":true}})";
// The explicit false lifts the restriction RU has by itself, and the order given beside it then
// has no effect.
const char* const ruOpen = R"({"RU":{"ikev2Blocked":false,"protocolOrder":["awg"]}})";
// Has an order but no "ikev2Blocked". TR is not restricted by itself, so the order alone must not
// make it so.
const char* const trOrder = R"({"TR":{"protocolOrder":["hysteria2","vless"]}})";

class ProtocolSettingsTest : public zelmor::testing::ProtocolFixture {
protected:
  void SetUp() override {
    ProtocolFixture::SetUp();
    // Runs after the base set-up, which prepares the stores that the settings read.
    ProtocolSettings::load();
  }

  // The stores as a start finds them for one case.
  void given(const char* mode, const char* countryCode, const char* regions, const char* lastWorking,
             bool splitOn, Ghost ghost) {
    // The mode and the last working transport need no reload: `ProtocolSettings` reads these
    // preferences at each call. The helpers below write their store and load it again.
    setOrRemove(QStringLiteral("protocols.mode"), mode);
    setOrRemove(QStringLiteral("protocols.lastWorking"), lastWorking);
    country(countryCode ? std::optional<QString>(QString::fromLatin1(countryCode)) : std::nullopt);
    // Each unavailable state breaks one condition only: `flagOff` keeps the keys and `noKeys`
    // keeps the flag, so a case shows that either one alone is enough to switch ghost off.
    remote(Json::parse(regions), ghost != Ghost::flagOff);
    awgKeys(ghost != Ghost::noKeys);
    split(splitOn);
  }

  // Null removes the key, so a value from the row before cannot leak into a row that wants it
  // absent.
  static void setOrRemove(const QString& key, const char* value) {
    if (value)
      Preferences::setText(key, QString::fromLatin1(value));
    else
      Preferences::remove(key);
  }

  static std::vector<ServerPtr> list(std::initializer_list<Json> objects) {
    std::vector<ServerPtr> servers;
    for (const Json& object : objects)
      servers.push_back(parsed(object));
    return servers;
  }
};

// Auto starts from {V, H}, or in a restricted country from the rule's order or the country's own.
// The last working transport moves to the front if it is in that list, then split tunnelling moves
// awg to the end, and the server's endpoints filter the result. RU with vless last working and
// split on: {A, H, V}, then {V, A, H}, then {V, H, A}.
TEST_F(ProtocolSettingsTest, PlanFollowsModeCountryRuleLastWorkingSplitEndpointsAndGhost) {
  const std::vector<std::string> all{"vless", "hysteria2", "awg"};
  const std::vector<std::string> noAwg{"vless", "hysteria2"};
  // Rows mostly differ from a neighbour in one column, so a failing row points at the input that
  // matters. Names are matched exactly: "AUTO" reads as auto only because unknown modes do, and
  // "Hysteria2" counts as no last working transport, which leaves {V, H}.
  const struct {
    const char* name;
    const char* mode;  // "protocols.mode"; null: absent
    const char* country;
    const char* regions;
    const char* lastWorking;  // "protocols.lastWorking"; null: absent
    bool split;
    std::vector<std::string> endpoints;
    Ghost ghost;
    // An empty order is a valid answer: the server has nothing the mode allows, as with ghost on a
    // server without awg.
    Order plan;
  } cases[] = {
      // Auto outside restricted countries: the proxy transports, the last working one first.
      {"auto unrestricted", "auto", "DE", noRules, nullptr, false, all, Ghost::available, {V, H}},
      {"no stored mode reads auto", nullptr, "DE", noRules, nullptr, false, all, Ghost::available, {V, H}},
      {"an unknown mode reads auto", "AUTO", "DE", noRules, nullptr, false, all, Ghost::available, {V, H}},
      {"no country is unrestricted", "auto", nullptr, noRules, nullptr, false, all, Ghost::available, {V, H}},
      {"last working hysteria2 first",
       "auto",
       "DE",
       noRules,
       "hysteria2",
       false,
       all,
       Ghost::available,
       {H, V}},
      {"last working awg is not in the list",
       "auto",
       "DE",
       noRules,
       "awg",
       false,
       all,
       Ghost::available,
       {V, H}},
      {"an unknown last working is none",
       "auto",
       "DE",
       noRules,
       "Hysteria2",
       false,
       all,
       Ghost::available,
       {V, H}},
      {"split changes nothing without awg",
       "auto",
       "DE",
       noRules,
       "hysteria2",
       true,
       all,
       Ghost::available,
       {H, V}},
      {"only the endpoints the server has",
       "auto",
       "DE",
       noRules,
       nullptr,
       false,
       {"hysteria2", "awg"},
       Ghost::available,
       {H}},
      {"an AmneziaWG server alone gets nothing",
       "auto",
       "DE",
       noRules,
       nullptr,
       false,
       {"awg"},
       Ghost::available,
       {}},
      {"a rule's order outside restriction is ignored",
       "auto",
       "TR",
       trOrder,
       nullptr,
       false,
       all,
       Ghost::available,
       {V, H}},
      {"a rule that lifts the restriction",
       "auto",
       "RU",
       ruOpen,
       nullptr,
       false,
       all,
       Ghost::available,
       {V, H}},

      // Auto in a restricted country without a rule's order.
      {"CN with ghost", "auto", "CN", noRules, nullptr, false, all, Ghost::available, {A, V, H}},
      {"RU with ghost", "auto", "RU", noRules, nullptr, false, all, Ghost::available, {A, H, V}},
      {"CN with ghost, split on", "auto", "CN", noRules, nullptr, true, all, Ghost::available, {V, H, A}},
      {"RU with ghost, split on", "auto", "RU", noRules, nullptr, true, all, Ghost::available, {H, V, A}},
      {"RU without keys", "auto", "RU", noRules, nullptr, false, all, Ghost::noKeys, {H, V}},
      {"CN with the flag off", "auto", "CN", noRules, nullptr, false, all, Ghost::flagOff, {V, H}},
      {"restricted by a rule without order",
       "auto",
       "IR",
       irBlocked,
       nullptr,
       false,
       all,
       Ghost::available,
       {A, H, V}},
      {"RU, last working awg", "auto", "RU", noRules, "awg", false, all, Ghost::available, {A, H, V}},
      {"RU, last working vless", "auto", "RU", noRules, "vless", false, all, Ghost::available, {V, A, H}},
      {"split wins over a last working awg",
       "auto",
       "RU",
       noRules,
       "awg",
       true,
       all,
       Ghost::available,
       {H, V, A}},
      {"RU, last working vless, split on",
       "auto",
       "RU",
       noRules,
       "vless",
       true,
       all,
       Ghost::available,
       {V, H, A}},
      {"RU on a server without awg", "auto", "RU", noRules, nullptr, false, noAwg, Ghost::available, {H, V}},

      // Auto in a restricted country with a rule's order.
      {"rule awg, hysteria2 without ghost",
       "auto",
       "RU",
       ruAwgHysteria,
       nullptr,
       false,
       all,
       Ghost::noKeys,
       {H}},
      {"rule awg, hysteria2 with ghost",
       "auto",
       "RU",
       ruAwgHysteria,
       nullptr,
       false,
       all,
       Ghost::available,
       {A, H}},
      {"a last working transport outside the rule",
       "auto",
       "RU",
       ruAwgHysteria,
       "vless",
       false,
       all,
       Ghost::available,
       {A, H}},
      {"a last working transport inside the rule",
       "auto",
       "RU",
       ruAwgHysteria,
       "hysteria2",
       false,
       all,
       Ghost::available,
       {H, A}},
      {"a rule without awg gains none",
       "auto",
       "CN",
       cnVlessHysteria,
       nullptr,
       false,
       all,
       Ghost::available,
       {V, H}},
      {"a rule of awg alone without ghost: RU's own order",
       "auto",
       "RU",
       ruAwgOnly,
       nullptr,
       false,
       all,
       Ghost::flagOff,
       {H, V}},
      {"a rule of awg alone without ghost: CN's own order",
       "auto",
       "CN",
       cnAwgOnly,
       nullptr,
       false,
       all,
       Ghost::noKeys,
       {V, H}},

      // Ghost: AmneziaWG or nothing, unless it is not available: then auto.
      {"ghost", "ghost", "DE", noRules, nullptr, false, all, Ghost::available, {A}},
      {"ghost ignores last working and split",
       "ghost",
       "RU",
       noRules,
       "vless",
       true,
       all,
       Ghost::available,
       {A}},
      {"ghost on a server without awg", "ghost", "DE", noRules, nullptr, false, noAwg, Ghost::available, {}},
      {"ghost with the flag off is auto",
       "ghost",
       "DE",
       noRules,
       nullptr,
       false,
       all,
       Ghost::flagOff,
       {V, H}},
      {"ghost without keys is auto in RU",
       "ghost",
       "RU",
       noRules,
       nullptr,
       false,
       all,
       Ghost::noKeys,
       {H, V}},
      {"ghost without keys is auto, last working too",
       "ghost",
       "DE",
       noRules,
       "hysteria2",
       false,
       all,
       Ghost::noKeys,
       {H, V}},

      // Stealth and turbo: their transport, and the other proxy one in a restricted country.
      {"stealth", "stealth", "DE", noRules, nullptr, false, all, Ghost::available, {V}},
      {"stealth in RU", "stealth", "RU", noRules, nullptr, false, all, Ghost::available, {V, H}},
      {"stealth in RU without hysteria2",
       "stealth",
       "RU",
       noRules,
       nullptr,
       false,
       {"vless", "awg"},
       Ghost::available,
       {V}},
      {"stealth keeps its order", "stealth", "RU", noRules, "hysteria2", true, all, Ghost::available, {V, H}},
      {"stealth without vless",
       "stealth",
       "DE",
       noRules,
       nullptr,
       false,
       {"hysteria2", "awg"},
       Ghost::available,
       {}},
      {"turbo", "turbo", "DE", noRules, "vless", false, all, Ghost::available, {H}},
      {"turbo in CN", "turbo", "CN", noRules, nullptr, false, all, Ghost::available, {H, V}},
      {"turbo in CN without vless",
       "turbo",
       "CN",
       noRules,
       nullptr,
       false,
       {"hysteria2"},
       Ghost::available,
       {H}},
      {"turbo ignores the rule's order",
       "turbo",
       "RU",
       ruAwgHysteria,
       nullptr,
       false,
       all,
       Ghost::available,
       {H, V}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Every row sets every store, so the rows do not depend on their order.
    given(row.mode, row.country, row.regions, row.lastWorking, row.split, row.ghost);
    const ServerPtr target = parsed(server("srv.example", "Frankfurt", row.endpoints));
    // Parsing can give null, and the plan needs a server to dereference.
    ASSERT_TRUE(target);
    EXPECT_EQ(ProtocolSettings::plan(*target), row.plan);
  }
}

// Awg leaves a rule's order when ghost is not available and the others keep their places:
// hysteria2, awg, vless becomes {H, V}. Only when nothing remains does the country's own order
// step in: {V, H} for CN and {H, V} for RU and IR, each with awg in front when ghost is available.
// A rule that names vless alone stays {V}; it is not filled up.
TEST_F(ProtocolSettingsTest, RestrictedOrderTakesTheRuleWithoutAwgUnlessGhostElseTheCountrysOwn) {
  const struct {
    const char* country;
    const char* regions;
    Ghost ghost;
    Order order;
  } cases[] = {
      {"RU", noRules, Ghost::available, {A, H, V}},
      {"RU", noRules, Ghost::noKeys, {H, V}},
      {"CN", noRules, Ghost::available, {A, V, H}},
      {"CN", noRules, Ghost::flagOff, {V, H}},
      {"IR", irBlocked, Ghost::available, {A, H, V}},
      {"RU", ruAwgHysteria, Ghost::noKeys, {H}},
      {"RU", ruAwgHysteria, Ghost::available, {A, H}},
      {"RU", R"({"RU":{"protocolOrder":["hysteria2","awg","vless"]}})", Ghost::available, {H, A, V}},
      {"RU", R"({"RU":{"protocolOrder":["hysteria2","awg","vless"]}})", Ghost::flagOff, {H, V}},
      {"RU", ruAwgOnly, Ghost::noKeys, {H, V}},
      {"CN", cnAwgOnly, Ghost::flagOff, {V, H}},
      {"CN", cnVlessHysteria, Ghost::available, {V, H}},
      {"CN", R"({"CN":{"protocolOrder":["vless"]}})", Ghost::available, {V}},
      // A rule of another country is not the device's.
      {"IR", R"({"IR":{"ikev2Blocked":true},"RU":{"protocolOrder":["vless"]}})", Ghost::noKeys, {H, V}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.country) + " " + row.regions);
    // No last working transport and split tunnelling off, so only the country, its rules and ghost
    // differ between the rows.
    given("auto", row.country, row.regions, nullptr, false, row.ghost);
    EXPECT_EQ(ProtocolSettings::restrictedOrder(), row.order);
  }
}

TEST_F(ProtocolSettingsTest, GhostNeedsTheFlagAndTheKeysAndOnlyThenIsOfferedForAListWithAwg) {
  // One server with awg is enough to offer ghost for the whole list, and it need not be the first.
  const auto withAwg =
      list({server("a.example", "Frankfurt", {"vless"}), server("b.example", "Berlin", {"vless", "awg"})});
  const auto withoutAwg =
      list({server("a.example", "Frankfurt", {"vless"}), server("c.example", "Paris", {"hysteria2"})});
  // The order matters as well: the comparison is of vectors, and ghost stands second when it is
  // offered.
  const std::vector<ConnectionMode> allModes{ConnectionMode::automatic, ConnectionMode::ghost,
                                             ConnectionMode::stealth, ConnectionMode::turbo};
  const std::vector<ConnectionMode> noGhost{ConnectionMode::automatic, ConnectionMode::stealth,
                                            ConnectionMode::turbo};
  const struct {
    Ghost ghost;
    bool on;
    ConnectionMode effective;
    std::vector<ConnectionMode> modesWithAwg;
  } cases[] = {
      {Ghost::available, true, ConnectionMode::ghost, allModes},
      {Ghost::flagOff, false, ConnectionMode::automatic, noGhost},
      {Ghost::noKeys, false, ConnectionMode::automatic, noGhost},
  };
  for (const auto& row : cases) {
    // A scoped enum cannot be streamed, so the trace shows its number: 0 for `available`, 1 for
    // `flagOff`, 2 for `noKeys`.
    SCOPED_TRACE(static_cast<int>(row.ghost));
    given("ghost", "DE", noRules, nullptr, false, row.ghost);
    EXPECT_EQ(ProtocolSettings::isGhostOn(), row.on);
    EXPECT_EQ(ProtocolSettings::mode(), ConnectionMode::ghost);  // the choice stays stored
    // Ghost that is not available runs as auto without overwriting the choice, so it takes effect
    // again once the flag and the keys are there.
    EXPECT_EQ(ProtocolSettings::effectiveMode(), row.effective);
    EXPECT_EQ(ProtocolSettings::visibleModes(withAwg), row.modesWithAwg);
    // Even with the flag and the keys, a list without an awg endpoint offers no ghost, and neither
    // does an empty list.
    EXPECT_EQ(ProtocolSettings::visibleModes(withoutAwg), noGhost);
    EXPECT_EQ(ProtocolSettings::visibleModes({}), noGhost);
  }
  // The other modes stay what they are whether or not ghost is available.
  for (const char* mode : {"stealth", "turbo", "auto"}) {
    given(mode, "DE", noRules, nullptr, false, Ghost::noKeys);
    // Comparing the name with the stored text also checks that `automatic` is written as "auto".
    EXPECT_EQ(zelmor::connection_mode::name(ProtocolSettings::effectiveMode()), QLatin1String(mode));
  }
}

TEST_F(ProtocolSettingsTest, SupportsNeedsTheEndpointAndForAwgGhostToo) {
  // Ghost is available at first, so the refusals for `proxy` can only come from its missing
  // endpoints.
  given("auto", "DE", noRules, nullptr, false, Ghost::available);
  const ServerPtr proxy = parsed(server("a.example", "Frankfurt", {"vless"}));
  const ServerPtr full = parsed(server("b.example", "Berlin", {"vless", "hysteria2", "awg"}));
  EXPECT_TRUE(ProtocolSettings::supports(*proxy, V));
  EXPECT_FALSE(ProtocolSettings::supports(*proxy, H));
  EXPECT_FALSE(ProtocolSettings::supports(*proxy, A));
  EXPECT_TRUE(ProtocolSettings::supports(*full, H));
  EXPECT_TRUE(ProtocolSettings::supports(*full, A));
  // Takes the keys away while the same server objects stay in use. The next calls answer
  // differently for awg, so support is worked out at each call and not fixed when a server is
  // parsed; vless does not depend on the keys.
  awgKeys(false);
  EXPECT_FALSE(ProtocolSettings::supports(*full, A));
  EXPECT_TRUE(ProtocolSettings::supports(*full, V));
}

// The double-hop entry, over a catalogue of these cities in this order.
class EntryTest : public ProtocolSettingsTest {
protected:
  void SetUp() override {
    ProtocolSettingsTest::SetUp();
    // The country matters for entries too, because it decides which hub city leads.
    given("auto", "DE", noRules, nullptr, false, Ghost::available);
    // Amsterdam stands last although it is the hub expected for an exit in Frankfurt; going by
    // list order would give par1 instead. Frankfurt and London have two servers each, so a case
    // can tell a whole city from a single host.
    catalogue(Json::array(
        {server("fra1.example", "Frankfurt", {"vless"}), server("fra2.example", "Frankfurt", {"hysteria2"}),
         server("par1.example", "Paris", {"vless", "awg"}), server("lon1.example", "London", {"vless"}),
         server("lon2.example", "London", {"hysteria2"}),
         server("ams1.example", "Amsterdam", {"hysteria2", "awg"})}));
  }

  // Replaces the whole stored list, so an empty one makes every host reachable again after the row
  // before.
  static void unreachableHosts(const std::vector<const char*>& hosts) {
    QStringList names;
    for (const char* name : hosts)
      names << QString::fromLatin1(name);
    unreachable(names);
  }

  // Takes the server from the loaded catalogue and gives null for an unknown host, so callers
  // check the result before they dereference it.
  static ServerPtr named(const char* host) {
    for (const ServerPtr& server : zelmor::ServerCatalog::servers())
      if (server->hostname == QLatin1String(host)) return server;
    return nullptr;
  }
};

// The saved location is tried first, with its first reachable server: with lon1 unreachable,
// London still gives lon2. If the location is unknown, avoided, wholly unreachable or the exit's
// own, the choice becomes automatic and goes by hub order. Cities are compared, not hosts: for the
// exit fra2 a saved Frankfurt is refused although fra1 is another server. When every other city is
// avoided there is no entry, rather than one that breaks the rule.
TEST_F(EntryTest, EntryIsNeverInTheExitsLocationNorAnAvoidedOne) {
  const struct {
    const char* name;
    const char* exit;
    const char* saved;  // "protocols.entry"; null: automatic
    std::vector<const char*> unreachable;
    // Holds locations, while `unreachable` holds host names.
    QSet<QString> avoiding;
    const char* entry;  // null: none
  } cases[] = {
      {"automatic: the first hub city that is not the exit's",
       "fra1.example",
       nullptr,
       {},
       {},
       "ams1.example"},
      {"automatic from London", "lon1.example", nullptr, {}, {}, "fra1.example"},
      {"the saved location", "fra1.example", "London", {}, {}, "lon1.example"},
      {"the saved location's first reachable server",
       "fra1.example",
       "London",
       {"lon1.example"},
       {},
       "lon2.example"},
      {"the saved location unreachable: automatic",
       "fra1.example",
       "Paris",
       {"par1.example"},
       {},
       "ams1.example"},
      {"the saved location is the exit's", "fra2.example", "Frankfurt", {}, {}, "ams1.example"},
      {"the saved location avoided",
       "fra1.example",
       "London",
       {},
       {QStringLiteral("London")},
       "ams1.example"},
      {"the saved location unknown", "fra1.example", "Tokyo", {}, {}, "ams1.example"},
      {"avoided hubs give way to the rest",
       "ams1.example",
       nullptr,
       {},
       {QStringLiteral("Frankfurt"), QStringLiteral("London")},
       "par1.example"},
      {"every other location avoided",
       "fra1.example",
       "Frankfurt",
       {},
       {QStringLiteral("Paris"), QStringLiteral("London"), QStringLiteral("Amsterdam")},
       nullptr},
      {"every other location avoided, saved one too",
       "par1.example",
       "London",
       {},
       {QStringLiteral("Frankfurt"), QStringLiteral("London"), QStringLiteral("Amsterdam")},
       nullptr},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Nullopt clears the location that the row before saved.
    ProtocolSettings::setEntryLocation(row.saved ? std::optional<QString>(QString::fromLatin1(row.saved))
                                                 : std::nullopt);
    unreachableHosts(row.unreachable);
    const ServerPtr exit = named(row.exit);
    ASSERT_TRUE(exit);
    const ServerPtr entry = ProtocolSettings::entryFor(*exit, row.avoiding);
    // `host` turns a null server into "none", so a missing entry compares like any other result.
    EXPECT_EQ(host(entry), row.entry ? QString::fromLatin1(row.entry) : QStringLiteral("none"));
    // No entry is an expected outcome of some rows, so the city is compared only when there is
    // one.
    if (entry) {
      EXPECT_NE(entry->location, exit->location);
    }
  }
}

// Servers without a proxy endpoint and the avoided one drop out first. Of the rest the reachable
// ones are ranked by hub city, and list order decides only where no hub is present: Paris before
// Berlin gives par1, or ber1 once par1 is unreachable. If none is reachable, all of them are
// ranked instead, so London, Paris and Amsterdam still give ams1.
TEST_F(EntryTest, PreferredEntryGoesByHubOrderAmongReachableProxiesAndByHubOrderWhenNoneIs) {
  // In the leading hub city but with awg alone, so it would win if the endpoint were not checked.
  // Like Toronto and Berlin it is not in the catalogue; the choice works on the list it is given.
  const ServerPtr awgOnly = parsed(server("fra9.example", "Frankfurt", {"awg"}));
  const ServerPtr toronto = parsed(server("yyz1.example", "Toronto", {"vless"}));
  const ServerPtr berlin = parsed(server("ber1.example", "Berlin", {"vless"}));
  const ServerPtr paris = named("par1.example");
  const ServerPtr london = named("lon1.example");
  const ServerPtr amsterdam = named("ams1.example");
  const ServerPtr frankfurt = named("fra1.example");
  const struct {
    const char* name;
    std::vector<ServerPtr> list;
    // A plain pointer that owns nothing; the `ServerPtr` variables above keep the server alive
    // while the rows are used.
    const zelmor::Server* avoid;
    std::vector<const char*> unreachable;
    const char* entry;
  } cases[] = {
      {"hub order, not list order", {london, paris, amsterdam}, nullptr, {}, "ams1.example"},
      {"the avoided host is skipped", {frankfurt, amsterdam}, frankfurt.get(), {}, "ams1.example"},
      {"a server without a proxy endpoint is skipped", {awgOnly, toronto}, nullptr, {}, "yyz1.example"},
      {"unreachable ones give way", {frankfurt, london}, nullptr, {"fra1.example"}, "lon1.example"},
      {"all unreachable: still by hub order",
       {london, paris, amsterdam},
       nullptr,
       {"lon1.example", "par1.example", "ams1.example"},
       "ams1.example"},
      {"no hub: the first", {paris, berlin}, nullptr, {}, "par1.example"},
      {"no hub: the first reachable", {paris, berlin}, nullptr, {"par1.example"}, "ber1.example"},
      {"nothing left", {awgOnly, frankfurt}, frankfurt.get(), {}, nullptr},
      {"an empty list", {}, nullptr, {}, nullptr},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    unreachableHosts(row.unreachable);
    EXPECT_EQ(host(ProtocolSettings::preferredEntry(row.list, row.avoid)),
              row.entry ? QString::fromLatin1(row.entry) : QStringLiteral("none"));
  }
  // In Russia Amsterdam leads the hubs.
  unreachableHosts({});
  // Both lists put the expected winner last, so the results follow the country's hub order and not
  // the list: Amsterdam leads for RU and Frankfurt for DE.
  country(QStringLiteral("RU"));
  EXPECT_EQ(host(ProtocolSettings::preferredEntry({frankfurt, amsterdam})), QStringLiteral("ams1.example"));
  country(QStringLiteral("DE"));
  EXPECT_EQ(host(ProtocolSettings::preferredEntry({amsterdam, frankfurt})), QStringLiteral("fra1.example"));
}

// The preferences over a file that an earlier run and the pages wrote.
TEST_F(ProtocolSettingsTest, PreferencesReadAtEachCallOverARealFile) {
  const QString path = _dir.filePath(QStringLiteral("stored.json"));
  {
    // The inner scope closes the file, which flushes it to disk before `Preferences::load` opens
    // it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"protocols.mode":"turbo","protocols.doubleHop":true,"protocols.entry":"London",)"
               R"("protocols.lastWorking":"hysteria2"})");
  }
  // From here on the preferences work on this file, so the later writes land in it too.
  Preferences::load(path);
  ProtocolSettings::load();
  EXPECT_EQ(ProtocolSettings::mode(), ConnectionMode::turbo);
  EXPECT_TRUE(ProtocolSettings::doubleHop());
  EXPECT_EQ(ProtocolSettings::entryLocation(), QStringLiteral("London"));
  EXPECT_EQ(ProtocolSettings::lastWorking(), H);

  // A page writes the preferences directly; the next read sees it.
  Preferences::setText(QStringLiteral("protocols.mode"), QStringLiteral("stealth"));
  // There is no `load` between the write and this read, so a cached mode would still say turbo.
  EXPECT_EQ(ProtocolSettings::mode(), ConnectionMode::stealth);
  Preferences::setBool(QStringLiteral("protocols.doubleHop"), false);
  EXPECT_FALSE(ProtocolSettings::doubleHop());

  // Unknown names and other types read as the defaults.
  for (const char* text : {"Turbo", " ghost", "", "wireguard", "VLESS"}) {
    // Stored names have to match exactly. Case and spaces are not forgiven here, unlike in the
    // remote rules, where " AWG " is accepted.
    SCOPED_TRACE(text);
    Preferences::setText(QStringLiteral("protocols.mode"), QString::fromLatin1(text));
    Preferences::setText(QStringLiteral("protocols.lastWorking"), QString::fromLatin1(text));
    EXPECT_EQ(ProtocolSettings::mode(), ConnectionMode::automatic);
    EXPECT_EQ(ProtocolSettings::lastWorking(), std::nullopt);
  }
  // The number is not taken as an index into the modes, and the text "true" below is not taken as
  // a boolean. A value of the wrong type reads as the default: auto, and no double hop.
  Preferences::setInt(QStringLiteral("protocols.mode"), 2);
  Preferences::setText(QStringLiteral("protocols.doubleHop"), QStringLiteral("true"));
  EXPECT_EQ(ProtocolSettings::mode(), ConnectionMode::automatic);
  EXPECT_FALSE(ProtocolSettings::doubleHop());

  // The setters write member names, and a null entry removes the key.
  ProtocolSettings::setMode(ConnectionMode::ghost);
  ProtocolSettings::setDoubleHop(true);
  // The file began with London stored, so the missing key further down shows a removal and not a
  // value that was never there.
  ProtocolSettings::setEntryLocation(std::nullopt);
  // Stores the transport as the last working one and returns it.
  EXPECT_EQ(ProtocolSettings::connected(A), A);
  // Reads the file itself and not the getters, so it checks the names on disk and that the setters
  // have written them by the time they return.
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const Json stored = Json::parse(file.readAll().toStdString());
  EXPECT_EQ(stored.at("protocols.mode"), "ghost");
  EXPECT_EQ(stored.at("protocols.doubleHop"), true);
  EXPECT_FALSE(stored.contains("protocols.entry"));
  EXPECT_EQ(stored.at("protocols.lastWorking"), "awg");
  // A removed key reads as nullopt, which stands for the automatic choice of an entry.
  EXPECT_EQ(ProtocolSettings::entryLocation(), std::nullopt);
  ProtocolSettings::setEntryLocation(QStringLiteral("Amsterdam"));
  EXPECT_EQ(ProtocolSettings::entryLocation(), QStringLiteral("Amsterdam"));
  // Awg is stored already, so starting with vless makes each round change the value, and each name
  // is checked through writing and reading.
  for (const Transport transport : {V, H, A}) {
    EXPECT_EQ(ProtocolSettings::connected(transport), transport);
    EXPECT_EQ(ProtocolSettings::lastWorking(), transport);
  }
}

}  // namespace
