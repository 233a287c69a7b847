/*
 * Checks the split tunneling store from its files to the routing it yields. Each test writes a
 * preference file, loads the store from it, changes it through its static methods and then looks
 * at the lists in memory, the file on disk, the change counter and the recorded events. Presets
 * come from an asset chosen by the country in the settings. The store is shared by the process, so
 * it is pointed at the test's folder before each test and reset afterwards.
 */
#include "core/split/split_tunneling.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/analytics/analytics.h"
#include "core/platform/preferences.h"
#include "tests/core/analytics/event_recorder.h"
#include "tests/core/app_test_folder.h"
#include "tests/support/app_log_lines.h"
#include "tests/support/app_stores.h"
#include "tests/support/manual_clock.h"

namespace {

using zelmor::Analytics;
using zelmor::ExcludedApp;
using zelmor::OwnSite;
using zelmor::Preferences;
using zelmor::SplitMode;
using zelmor::SplitPreset;
using zelmor::SplitService;
using zelmor::SplitTunneling;
using zelmor::XrayRouting;
using Json = nlohmann::ordered_json;

QStringList texts(std::initializer_list<const char*> items) {
  QStringList list;
  for (const char* item : items)
    list << QString::fromUtf8(item);
  return list;
}

// Reduces presets to their ids in the order offered, so that one comparison covers both content
// and order.
QStringList ids(const std::vector<SplitPreset>& presets) {
  QStringList list;
  for (const SplitPreset& preset : presets)
    list << preset.id;
  return list;
}

// The store over a real preference file and the fixture preset asset, copied into the test's folder
// under the country names the tests use.
class SplitTunnelingTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_folder.isValid());
    // Both countries get the same presets. A test that changes the country therefore sees only the
    // effect of the touched markers, not of other content.
    for (const char* country : {"RU", "DE"})
      ASSERT_TRUE(QFile::copy(QStringLiteral(ZELMOR_TEST_FIXTURES "/split/RU.json"),
                              _folder.filePath(QString::fromLatin1(country) + QStringLiteral(".json"))));
    // Has to come after the copies, as the store will look for its country files in this folder.
    SplitTunneling::resetForTesting(_folder.path());
  }
  // Preferences, analytics and the split store outlive the fixture, so nothing of this test may
  // stay in them.
  void TearDown() override { zelmor::testing::resetAppStores(); }

  // Writes the preference file as an earlier run left it, then loads the store from it.
  void loadWith(const std::optional<std::string>& settings) {
    // The settings are stored as a text inside the JSON file and not as a nested object. That is
    // why `stored` has to parse twice.
    Json file = Json::object();
    file["analyticsConsent"] = true;
    if (settings) file["split.settings"] = *settings;
    QFile out(preferencesPath());
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(QByteArray::fromStdString(file.dump()));
    // Closed before loading, so that the text has left the buffer and is on disk.
    out.close();
    // The preferences come first because the other two stores take their values from them.
    Preferences::load(preferencesPath());
    Analytics::load();
    QCoro::waitFor(SplitTunneling::load());
  }

  // "split.settings" as it is on disk now.
  std::optional<Json> stored() const {
    // Empty when the file cannot be opened or has no split settings. After `loadWith` the file
    // exists, so empty then means that the store has saved nothing.
    QFile in(preferencesPath());
    if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
    const Json file = Json::parse(in.readAll().toStdString());
    if (!file.contains("split.settings")) return std::nullopt;
    return Json::parse(file["split.settings"].get<std::string>());
  }

  QString preferencesPath() const { return _folder.filePath(QStringLiteral("preferences.json")); }

  // Searches the country presets before the universal ones and throws for an unknown id, so a
  // typing error in a test fails at once. The reference points into the store and must not be used
  // after a reset or a new load.
  static const SplitPreset& preset(const char* id) {
    for (const auto* presets : {&SplitTunneling::presets(), &SplitTunneling::universal()})
      for (const SplitPreset& each : *presets)
        if (each.id == QLatin1String(id)) return each;
    throw std::out_of_range(id);
  }
  static const SplitService& service(const char* presetId, const char* id) {
    for (const SplitService& each : preset(presetId).services)
      if (each.id == QLatin1String(id)) return each;
    throw std::out_of_range(id);
  }

  // The store takes its time from here: a site added before the clock moves is stored with
  // 2026-03-04T05:06:07.089.
  zelmor::testing::ManualClock _clock;
  zelmor::testing::AppTestFolder _folder;
  zelmor::testing::EventRecorder _events;
};

// The country presets come before the universal ones, and each mode leaves out the presets that do
// not name it. "games" names both modes and so appears in both lists.
TEST_F(SplitTunnelingTest, LoadsTheFixtureInAssetOrderAndOffersPresetsByMode) {
  loadWith(std::nullopt);
  EXPECT_EQ(ids(SplitTunneling::presets()), texts({"banks", "shops", "lan_minded", "video_only"}));
  EXPECT_EQ(ids(SplitTunneling::universal()), texts({"local_network", "games"}));
  EXPECT_EQ(ids(SplitTunneling::allPresets(SplitMode::except)),
            texts({"banks", "shops", "lan_minded", "local_network", "games"}));
  EXPECT_EQ(ids(SplitTunneling::allPresets(SplitMode::only)), texts({"video_only", "games"}));
  // These two follow the current mode, which is `except` after a fresh start, so "video_only" is
  // missing.
  EXPECT_EQ(ids(SplitTunneling::countryPresets()), texts({"banks", "shops", "lan_minded"}));
  EXPECT_EQ(ids(SplitTunneling::universalPresets()), texts({"local_network", "games"}));

  const SplitPreset& banks = preset("banks");
  EXPECT_EQ(banks.title,
            (SplitPreset::Texts{{QStringLiteral("ru"), QStringLiteral("Банки")},
                                {QStringLiteral("en"), QStringLiteral("Banks")}}));  // the file's order
  EXPECT_EQ(banks.icon, QStringLiteral("building"));
  EXPECT_FALSE(banks.subtitle);
  EXPECT_EQ(preset("shops").icon, QStringLiteral("globe"));
  EXPECT_EQ(preset("shops").subtitle,
            (SplitPreset::Texts{{QStringLiteral("en"), QStringLiteral("Marketplaces")}}));
  EXPECT_EQ(preset("lan_minded").modes, std::set<SplitMode>{SplitMode::except});
  EXPECT_EQ(preset("games").modes, (std::set<SplitMode>{SplitMode::except, SplitMode::only}));
  EXPECT_EQ(service("banks", "vtb").cidrs, QStringList());
  // Loading does not count as a change, so listeners are not woken by it.
  EXPECT_EQ(SplitTunneling::changed().value(), 0);
}

// Newcomers are presets that count as on without being stored. The first toggle in a mode writes
// them into its list and sets the markers; from then on the stored list alone decides.
TEST_F(SplitTunnelingTest, AFreshInstallCountsNewcomersAsOnUntilTheFirstToggleStoresThem) {
  loadWith(std::nullopt);
  const QStringList newcomers = texts({"banks", "local_network", "games"});
  EXPECT_EQ(SplitTunneling::effectivePresets(SplitMode::except), newcomers);
  EXPECT_EQ(SplitTunneling::effectivePresets(SplitMode::only), texts({"video_only", "games"}));
  // `list` shows what is stored, `effectivePresets` adds the newcomers. The two differ until the
  // first toggle.
  EXPECT_TRUE(SplitTunneling::list().presets.isEmpty());
  EXPECT_TRUE(SplitTunneling::isOn(preset("banks")));
  EXPECT_FALSE(SplitTunneling::isOn(preset("shops")));
  // Counts the effective presets, here the three newcomers, although the stored list is empty.
  EXPECT_EQ(SplitTunneling::setsOn(), 3);
  EXPECT_FALSE(stored());  // reading stores nothing

  // The newcomers are stored first and "shops" is appended behind them. Storing only "shops" would
  // silently switch the other three off.
  SplitTunneling::togglePreset(preset("shops"), true);
  EXPECT_EQ(SplitTunneling::list().presets, texts({"banks", "local_network", "games", "shops"}));
  // One marker for the mode and one for the mode in this country, so a later change of country can
  // be told from a fresh install.
  EXPECT_EQ(SplitTunneling::_touched(), texts({"except", "except.RU"}));
  ASSERT_TRUE(stored());
  EXPECT_EQ((*stored())["lists"]["except"]["presets"],
            Json::parse(R"(["banks","local_network","games","shops"])"));
  // Storing the newcomers and the toggle itself make one change together.
  EXPECT_EQ(SplitTunneling::changed().value(), 1);

  // Once materialised the stored presets are all there is: banks switched off stays off.
  SplitTunneling::togglePreset(preset("banks"), false);
  EXPECT_EQ(SplitTunneling::effectivePresets(SplitMode::except), texts({"local_network", "games", "shops"}));
  // The other mode has not been touched, so it still gets its newcomers and its stored list is
  // still empty.
  EXPECT_EQ(SplitTunneling::effectivePresets(SplitMode::only), texts({"video_only", "games"}));
  EXPECT_TRUE(SplitTunneling::_lists().at(SplitMode::only).presets.isEmpty());
}

// Settings without markers come with choices the user has already made. Reading sets all four
// markers, so a preset missing from the list stays off.
TEST_F(SplitTunnelingTest, SettingsWithoutTouchedMarkersGetNoNewcomers) {
  loadWith(R"({"enabled":true,"mode":"except","lists":{"except":{"presets":["shops"]}}})");
  EXPECT_EQ(SplitTunneling::_touched(), texts({"except", "except.RU", "only", "only.RU"}));
  EXPECT_EQ(SplitTunneling::effectivePresets(SplitMode::except), texts({"shops"}));
  EXPECT_TRUE(SplitTunneling::effectivePresets(SplitMode::only).isEmpty());
}

// The stored markers know the mode, but only in RU, while the country is DE. "banks" and "games"
// therefore count as new, but "local_network" does not, since that takes a mode never touched in
// any country.
TEST_F(SplitTunnelingTest, AModeTouchedInAnotherCountryGetsRecommendedNewcomersButNotTheLocalNetwork) {
  loadWith(R"({"country":"DE","touched":["except","except.RU"]})");
  EXPECT_EQ(SplitTunneling::country(), QStringLiteral("DE"));
  EXPECT_EQ(SplitTunneling::effectivePresets(SplitMode::except), texts({"banks", "games"}));
  // Switching on stores the newcomers as a toggle does and adds the marker for DE beside the older
  // ones.
  SplitTunneling::setEnabled(true);
  EXPECT_EQ(SplitTunneling::_touched(), texts({"except", "except.RU", "except.DE"}));
  EXPECT_EQ(SplitTunneling::list().presets, texts({"banks", "games"}));
  EXPECT_EQ((*stored())["country"], "DE");
}

TEST_F(SplitTunnelingTest, CorruptAppsKeepEnabledAndModeAndTheNextSaveRewritesEverything) {
  loadWith(
      R"({"enabled":true,"mode":"only","lists":{"only":{"presets":["games"]}},)"
      R"("apps":[{"name":"game","exe":"game.exe"},{"exe":"broken.exe"}],"firstRunDone":true,"touched":["only"]})");
  EXPECT_TRUE(SplitTunneling::enabled());
  EXPECT_EQ(SplitTunneling::mode(), SplitMode::only);
  EXPECT_EQ(SplitTunneling::list().presets, texts({"games"}));
  // The first app was sound, yet it is dropped with the broken second one: the list of apps is
  // taken whole or not at all.
  EXPECT_TRUE(SplitTunneling::apps().empty());
  // The text says true, but the member stands after the apps and was not reached.
  EXPECT_FALSE(SplitTunneling::firstRunDone());
  EXPECT_TRUE(SplitTunneling::_touched().isEmpty());  // reading stopped before the markers
  // With no markers read, the mode looks untouched. The newcomer "video_only" joins the stored
  // "games", which is not listed a second time.
  EXPECT_EQ(SplitTunneling::effectivePresets(SplitMode::only), texts({"games", "video_only"}));
  EXPECT_TRUE(zelmor::testing::appLogLines(QStringLiteral("print"))
                  .contains(QStringLiteral("[Split] settings failed: name: missing")));

  // The newcomers are stored for the mode switched to, not for the one left: `except` gets its
  // three presets and both markers, while `only` keeps just "games" and gets no marker.
  SplitTunneling::setMode(SplitMode::except);
  EXPECT_EQ(
      stored()->dump(),
      R"({"enabled":true,"mode":"except","lists":{"except":{"presets":["banks","local_network","games"],)"
      R"("disabledServices":[],"sites":[]},"only":{"presets":["games"],"disabledServices":[],"sites":[]}},)"
      R"("apps":[],"firstRunDone":false,"touched":["except","except.RU"]})");
}

// Off and `except` are the defaults after a load, so both calls ask for what already holds. They
// must not store the newcomers either, which would freeze them without any choice by the user.
TEST_F(SplitTunnelingTest, SwitchingToTheSameStateDoesNothing) {
  loadWith(std::nullopt);
  SplitTunneling::setEnabled(false);
  SplitTunneling::setMode(SplitMode::except);
  EXPECT_EQ(SplitTunneling::changed().value(), 0);
  EXPECT_FALSE(stored());
  EXPECT_TRUE(_events.events.empty());
  EXPECT_TRUE(SplitTunneling::_touched().isEmpty());
}

TEST_F(SplitTunnelingTest, EveryChangeTracksItsEventAndTheOnOffSwitchItsUserProperty) {
  loadWith(std::nullopt);
  std::vector<qint64> bumps;
  // Declared after `bumps` and so destroyed before it. This ends the connection to the shared
  // counter while the vector it writes to still exists.
  const QObject listener;
  QObject::connect(&SplitTunneling::changed(), &zelmor::ChangeCounter::valueChanged, &listener,
                   [&bumps](qint64 value) { bumps.push_back(value); });
  // Eight changes and eight events, but not one for one. Each on/off switch sends two events, the
  // service and the app send none, and the other four changes send one each.
  SplitTunneling::setEnabled(true);
  SplitTunneling::setMode(SplitMode::only);
  SplitTunneling::togglePreset(preset("video_only"), false);
  SplitTunneling::toggleService(service("games", "steam"), false);
  ASSERT_TRUE(SplitTunneling::addSite(QStringLiteral("Example.COM"), true));
  SplitTunneling::removeSite(SplitTunneling::list().sites.front());
  SplitTunneling::addApp(
      {QStringLiteral("game"), QStringLiteral("game.exe"), QStringLiteral("C:\\game.exe"), true});
  SplitTunneling::setEnabled(false, QStringLiteral("tray"));

  const struct {
    const char* name;
    const char* properties;  // without the context properties
  } expected[] = {
      {"split_enabled", R"({"source":"screen"})"},
      {"$identify", R"({"split_on":"true"})"},
      {"split_mode", R"({"mode":"only"})"},
      {"split_preset_toggled", R"({"preset_id":"video_only","on":false})"},
      {"split_site_added", R"({"source":"manual"})"},
      {"split_site_removed", "{}"},
      {"split_disabled", R"({"source":"tray"})"},
      {"$identify", R"({"split_on":"false"})"},
  };
  // An assertion, because the loop indexes the recorded events with the positions of the expected
  // ones.
  ASSERT_EQ(_events.events.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(_events.events[i].name, QString::fromLatin1(expected[i].name));
    // Works on a copy without the properties added to each event. The rest is compared as text,
    // which tells the boolean `on` from `split_on`, whose value is a string.
    Json own = _events.events[i].properties;
    own.erase("timezone");
    own.erase("device_region");
    EXPECT_EQ(own.dump(), expected[i].properties);
  }
  // Each change raises the counter by exactly one and is reported once, including those that send
  // no event.
  EXPECT_EQ(bumps, (std::vector<qint64>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(SplitTunnelingTest, ServicesSwitchInsideTheirPresetAndAPresetOnSwitchesAllItsServicesOn) {
  loadWith(std::nullopt);
  const SplitPreset& banks = preset("banks");
  // Materialises first: the newcomers are stored before the service goes off.
  SplitTunneling::toggleService(service("banks", "sber"), false, &banks);
  EXPECT_EQ(SplitTunneling::list().presets, texts({"banks", "local_network", "games"}));
  EXPECT_EQ(SplitTunneling::list().disabledServices, texts({"sber"}));
  EXPECT_FALSE(SplitTunneling::isServiceOn(service("banks", "sber")));
  SplitTunneling::toggleService(service("banks", "vtb"), false, &banks);
  // "vtb" was the last service of "banks" still on. A preset with nothing on would have no effect,
  // so it leaves the list.
  EXPECT_EQ(SplitTunneling::list().presets, texts({"local_network", "games"}));  // all its services off

  SplitTunneling::toggleService(service("banks", "vtb"), true, &banks);
  // One service on is enough to bring the preset back. It is appended, so "banks" now stands last.
  EXPECT_EQ(SplitTunneling::list().presets, texts({"local_network", "games", "banks"}));
  EXPECT_EQ(SplitTunneling::list().disabledServices, texts({"sber"}));
  // Without a preset the preset stays as it is.
  SplitTunneling::toggleService(service("games", "steam"), false);
  EXPECT_TRUE(SplitTunneling::list().presets.contains(QStringLiteral("games")));

  SplitTunneling::togglePreset(banks, true);
  // Switching a preset on clears only its own services from the disabled ones: "sber" goes, while
  // "steam" belongs to "games" and stays.
  EXPECT_EQ(SplitTunneling::list().disabledServices, texts({"steam"}));
  EXPECT_EQ(SplitTunneling::list().presets, texts({"local_network", "games", "banks"}));
  // The service switches above sent nothing, although two of them took the preset out of the list
  // and put it back.
  EXPECT_TRUE(_events.names() == std::vector<QString>{QStringLiteral("split_preset_toggled")});
}

TEST_F(SplitTunnelingTest, SitesArePerModeNewestFirstNormalisedAndNeverTwice) {
  loadWith(std::nullopt);
  EXPECT_TRUE(SplitTunneling::addSite(QStringLiteral("  https://www.Example.com/path?q=1 "), true));
  _clock.advance(std::chrono::seconds(5));
  EXPECT_TRUE(SplitTunneling::addSite(QStringLiteral("shop.example.org"), false, QStringLiteral("import")));
  // The domain alone decides what is a duplicate. Another case or another choice about subdomains
  // does not make a second site.
  EXPECT_FALSE(SplitTunneling::addSite(QStringLiteral("EXAMPLE.com"), false));
  EXPECT_FALSE(SplitTunneling::addSite(QStringLiteral("not a domain"), true));
  // The two refused sites are not counted as changes.
  EXPECT_EQ(SplitTunneling::changed().value(), 2);
  ASSERT_EQ(SplitTunneling::sitesCount(), 2);
  const std::vector<OwnSite>& sites = SplitTunneling::list().sites;
  EXPECT_EQ(sites[0].domain, QStringLiteral("shop.example.org"));
  EXPECT_EQ(sites[0].source, QStringLiteral("import"));
  EXPECT_EQ(sites[1].domain, QStringLiteral("example.com"));
  // Index 1 is the older site, since new ones go to the front. It keeps the time at which it was
  // added, although the clock has moved on by five seconds.
  EXPECT_EQ(
      (*stored())["lists"]["except"]["sites"][1].dump(),
      R"({"domain":"example.com","includeSubdomains":true,"addedAt":"2026-03-04T05:06:07.089","source":"manual"})");
  EXPECT_TRUE(SplitTunneling::_touched().isEmpty());  // sites do not materialise

  SplitTunneling::setMode(SplitMode::only);
  EXPECT_EQ(SplitTunneling::sitesCount(), 0);
  // Accepted although `except` already holds this domain, because duplicates are looked for within
  // the current mode only.
  EXPECT_TRUE(SplitTunneling::addSite(QStringLiteral("example.com"), true));
  SplitTunneling::setMode(SplitMode::except);
  // Only the domain is set here, so removal has to match by domain and not by the whole site.
  OwnSite typed;
  typed.domain = QStringLiteral("example.com");
  SplitTunneling::removeSite(typed);
  EXPECT_EQ(SplitTunneling::sitesCount(), 1);
  // The removal took the domain from `except` alone; the same domain under `only` is still there.
  EXPECT_EQ(SplitTunneling::_lists().at(SplitMode::only).sites.size(), 1u);
}

// Adding compares paths without regard to case, so one program cannot be listed twice. Switching
// and removing take only the exact path, so they need the entry as the store holds it.
TEST_F(SplitTunnelingTest, ProgramsAreOneListWhosePathsAddInAnyCaseButMatchExactly) {
  loadWith(std::nullopt);
  const ExcludedApp game{QStringLiteral("Game"), QStringLiteral("Game.exe"),
                         QStringLiteral("C:\\Games\\Game.exe"), true};
  SplitTunneling::addApp(game);
  SplitTunneling::addApp(
      {QStringLiteral("game"), QStringLiteral("game.exe"), QStringLiteral("c:\\games\\GAME.EXE"), true});
  // The second program differs only in case. It is neither added nor counted as a change.
  EXPECT_EQ(SplitTunneling::apps().size(), 1u);
  EXPECT_EQ(SplitTunneling::changed().value(), 1);

  ExcludedApp otherCase = game;
  otherCase.path = QStringLiteral("c:\\games\\game.exe");
  SplitTunneling::toggleApp(otherCase, false);  // no exact match: nothing
  EXPECT_TRUE(SplitTunneling::apps()[0].enabled);
  EXPECT_EQ(SplitTunneling::changed().value(), 1);
  SplitTunneling::removeApp(otherCase);
  EXPECT_EQ(SplitTunneling::apps().size(), 1u);

  SplitTunneling::toggleApp(game, false);
  EXPECT_EQ(SplitTunneling::apps()[0], game.copyWith(false));
  EXPECT_EQ(SplitTunneling::appsOn(), 0);
  SplitTunneling::removeApp(SplitTunneling::apps()[0]);
  EXPECT_TRUE(SplitTunneling::apps().empty());
  // Programs send no events and set no markers, so the newcomers of both modes stay open after
  // these changes.
  EXPECT_TRUE(_events.events.empty());
  EXPECT_TRUE(SplitTunneling::_touched().isEmpty());
}

TEST_F(SplitTunnelingTest, RoutingFollowsTheModeTheListsAndTheLanRules) {
  loadWith(std::nullopt);
  // Off: nothing listed, the LAN as the user set it.
  EXPECT_EQ(SplitTunneling::xrayRouting(false), XrayRouting{});
  // While the split is off, the flag passed in is the only thing that shapes the routing.
  XrayRouting lanOnly;
  lanOnly.allowLan = true;
  EXPECT_EQ(SplitTunneling::xrayRouting(true), lanOnly);

  // Except with the newcomer "local_network": the LAN goes directly and its ranges leave the list.
  SplitTunneling::setEnabled(true);
  ASSERT_TRUE(SplitTunneling::addSite(QStringLiteral("sber.ru"), true));
  ASSERT_TRUE(SplitTunneling::addSite(QStringLiteral("portal.example.net"), false));
  SplitTunneling::addApp(
      {QStringLiteral("a"), QStringLiteral("tool.exe"), QStringLiteral("C:\\a\\tool.exe"), true});
  // The same file name in another folder. Routing names processes by file name only, so both
  // programs together give one entry, and the disabled one below gives none.
  SplitTunneling::addApp(
      {QStringLiteral("b"), QStringLiteral("tool.exe"), QStringLiteral("C:\\b\\tool.exe"), true});
  SplitTunneling::addApp(
      {QStringLiteral("c"), QStringLiteral("off.exe"), QStringLiteral("C:\\c\\off.exe"), false});
  XrayRouting except;
  // On although the call passes false, because "local_network" is among the presets that are on.
  except.allowLan = true;
  // Own sites come first, the newest in front, then the domains of the presets. A site without its
  // subdomains is written as "full:", everything else as "domain:".
  except.domains = texts({"full:portal.example.net", "domain:sber.ru", "domain:sberbank.ru", "domain:vtb.ru",
                          "domain:steampowered.com"});
  except.ipRanges = texts({"192.0.2.0/24"});
  except.processes = texts({"tool.exe"});
  EXPECT_EQ(SplitTunneling::xrayRouting(false), except);

  // A preset listing a LAN range turns the LAN flag on as well; other ranges stay, once each.
  SplitTunneling::togglePreset(preset("local_network"), false);
  SplitTunneling::togglePreset(preset("lan_minded"), true);
  SplitTunneling::togglePreset(preset("shops"), true);
  // Takes "vtb.ru" out of the expected domains while the rest of "banks" stays.
  SplitTunneling::toggleService(service("banks", "vtb"), false);
  except.domains = texts({"full:portal.example.net", "domain:sber.ru", "domain:sberbank.ru", "domain:ozon.ru",
                          "domain:steampowered.com"});
  // `allowLan` is still expected to be true. "local_network" is off now, but "lan_minded" brings a
  // LAN range, which becomes the flag and is missing from this list.
  except.ipRanges = texts({"192.0.2.0/24", "203.0.113.0/24"});
  EXPECT_EQ(SplitTunneling::xrayRouting(false), except);

  // Only: the listed traffic uses the tunnel, no range is removed, the LAN as the user set it.
  SplitTunneling::setMode(SplitMode::only);
  XrayRouting only;
  only.onlyListed = true;
  // The sites added above belong to `except` and do not appear. The newcomers of `only` were
  // stored by the change of mode and supply these domains.
  only.domains = texts({"domain:youtube.com", "domain:vimeo.com", "domain:steampowered.com"});
  only.ipRanges = texts({"198.51.100.0/24", "192.168.0.0/16"});
  // The programs are one list for both modes, so the change of mode does not affect them.
  only.processes = texts({"tool.exe"});
  EXPECT_EQ(SplitTunneling::xrayRouting(false), only);
  only.allowLan = true;
  EXPECT_EQ(SplitTunneling::xrayRouting(true), only);
}

// `loadWith` is left out on purpose. The change takes effect in memory and wakes listeners, but no
// preference file may appear.
TEST_F(SplitTunnelingTest, BeforeLoadNothingIsStoredButChangesStillCount) {
  SplitTunneling::addApp({QStringLiteral("a"), QStringLiteral("a.exe"), QStringLiteral("C:\\a.exe"), true});
  EXPECT_EQ(SplitTunneling::changed().value(), 1);
  EXPECT_FALSE(QFile::exists(preferencesPath()));
}

// One bad entry anywhere rejects the asset as a whole, so a damaged file never offers half of its
// presets.
TEST_F(SplitTunnelingTest, AnAssetThatDoesNotReadWholeOffersNoPresets) {
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"bad JSON", R"({"presets": [)"},
      {"no universal list", R"({"presets": []})"},
      {"presets that are no list", R"({"presets": {}, "universal": []})"},
      {"a preset without services", R"({"presets": [{"id": "a", "title": {"en": "A"}}], "universal": []})"},
      {"a title that is no map",
       R"({"presets": [], "universal": [{"id": "a", "title": "A", "services": []}]})"},
      {"a service title that is no text",
       R"({"presets": [{"id": "a", "title": {"en": "A"}, "services": [{"id": "s", "title": 5}]}], "universal": []})"},
      {"a domain that is no text",
       R"({"presets": [{"id": "a", "title": {"en": "A"}, "services": [{"id": "s", "title": "S", "domains": [1]}]}],)"
       R"( "universal": []})"},
      {"a recommended flag that is text",
       R"({"presets": [{"id": "a", "title": {"en": "A"}, "recommended": "yes", "services": []}], "universal": []})"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    QFile asset(_folder.filePath(QStringLiteral("RU.json")));
    // Truncates the file, so nothing of the previous row's text remains behind a shorter one.
    ASSERT_TRUE(asset.open(QIODevice::WriteOnly | QIODevice::Truncate));
    asset.write(row.text);
    asset.close();
    // Drops what the previous row loaded, so that the new asset is read from the folder.
    SplitTunneling::resetForTesting(_folder.path());
    loadWith(std::nullopt);
    EXPECT_TRUE(SplitTunneling::presets().empty());
    EXPECT_TRUE(SplitTunneling::universal().empty());
    // `loadWith` has rewritten the preference file, so the site added by the previous row is gone
    // and does not count as a duplicate here.
    EXPECT_TRUE(SplitTunneling::addSite(QStringLiteral("example.com"), true));  // sites still work
  }

  // A stored country that is no country code names no file.
  SplitTunneling::resetForTesting(_folder.path());
  loadWith(R"({"country":"../RU"})");
  EXPECT_TRUE(SplitTunneling::presets().empty());
  SplitTunneling::resetForTesting(_folder.path());
  loadWith(R"({"country":"FR"})");  // no such file
  EXPECT_TRUE(SplitTunneling::universal().empty());
}

TEST(SplitTunnelingNormalizeDomain, KeepsTheBareHostAsTyped) {
  // Percent signs are decoded before the check, so an encoded Cyrillic name is accepted and "%0a"
  // is refused as a line break. Punycode and native spelling are not converted into each other, so
  // the two forms of a name count as different domains.
  const struct {
    const char* input;
    std::optional<QString> domain;
  } cases[] = {
      {"  HTTPS://WWW.Example.COM/Path?q=1#x ", QStringLiteral("example.com")},
      {"example.com.", QStringLiteral("example.com")},
      {"example.com...", QStringLiteral("example.com")},
      {"user:secret@shop.example.com:8080/cart", QStringLiteral("shop.example.com")},
      {"ftp://files.example.org", QStringLiteral("files.example.org")},
      {"www.example.com", QStringLiteral("example.com")},
      {"www.m.example.com", QStringLiteral("example.com")},
      {"m.www.example.com", QStringLiteral("www.example.com")},
      {"www.com", QStringLiteral("www.com")},
      {"m.example", QStringLiteral("m.example")},
      {"www.m.com", QStringLiteral("m.com")},
      {"Пример.рф", QStringLiteral("пример.рф")},
      {"xn--e1afmkfd.xn--p1ai", QStringLiteral("xn--e1afmkfd.xn--p1ai")},
      {"例子.公司", QStringLiteral("例子.公司")},
      {"%D0%BF%D1%80%D0%B8%D0%BC%D0%B5%D1%80.%D1%80%D1%84", QStringLiteral("пример.рф")},
      {"a-b.example", QStringLiteral("a-b.example")},
      {"localhost", std::nullopt},
      {"192.168.1.1", std::nullopt},
      {"example.c", std::nullopt},
      {"exa mple.com", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"a..example.com", std::nullopt},
      {"under_score.example.com", std::nullopt},
      {"[::1]", std::nullopt},
      {"example.com:port", std::nullopt},
      {"1bad://example.com", std::nullopt},
      {"example.com%0a", std::nullopt},
      {"example.com\t.org", std::nullopt},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.input);
    EXPECT_EQ(SplitTunneling::normalizeDomain(QString::fromUtf8(row.input)), row.domain);
  }
  // A DNS label may have at most 63 characters. The first name uses the limit in full, and the
  // added "a" makes it 64 and invalid.
  const QString label63(63, QLatin1Char('a'));
  EXPECT_EQ(SplitTunneling::normalizeDomain(label63 + QStringLiteral(".com")),
            label63 + QStringLiteral(".com"));
  EXPECT_EQ(SplitTunneling::normalizeDomain(label63 + QStringLiteral("a.com")), std::nullopt);
}

}  // namespace
