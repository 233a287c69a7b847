/*
 * Checks the exclusions page against the split-tunnelling store in both directions: clicks on
 * switches, radios, rows and menus must change the store, and changes made in the store must show
 * up in the page. A test finds a row by its title, clicks it, and the flush in click() lets the
 * page redraw before the next look. Because a redraw replaces widgets, rows are looked up again
 * after a change and not kept. Processes and bundles must be written before the first page() call,
 * which builds the page and lets it read them. The last test covers the text helpers without a
 * page.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <QLineEdit>

#include "l10n/l10n.h"
#include "tests/ui/desktop/exclusions/exclusions_fixture.h"
#include "ui/desktop/exclusions/add_app_dialog.h"
#include "ui/desktop/exclusions/add_site_dialog.h"
#include "ui/desktop/exclusions/exclusion_item_row.h"
#include "ui/desktop/exclusions/exclusion_list_row.h"
#include "ui/desktop/exclusions/split_mode_radio.h"
#include "ui/desktop/exclusions/split_texts.h"
#include "ui/desktop/kit/d_button.h"
#include "ui/desktop/kit/d_switch.h"
#include "ui/fonts.h"
#include "ui/widgets/country_name.h"
#include "ui/widgets/material_icon.h"

namespace zelmor::testing {
namespace {

using Json = nlohmann::ordered_json;

// Converts from UTF-8, so expected titles in Cyrillic can be written as plain literals.
QStringList texts(std::initializer_list<const char*> list) {
  QStringList texts;
  for (const char* text : list)
    texts.append(QString::fromUtf8(text));
  return texts;
}

class ExclusionsPageTest : public ExclusionsFixture {
protected:
  // Searches the rows the page shows now, so the result holds until the next redraw. It is null
  // for a title not in the current mode's list.
  ExclusionListRow* countryRow(const QString& title) {
    for (ExclusionListRow* row : page().countryRows())
      if (row->title() == title) return row;
    return nullptr;
  }

  // The same search among the rows of the pane on the right of the selection, whose content
  // depends on page().pane().
  ExclusionItemRow* itemRow(const QString& title) {
    for (ExclusionItemRow* row : page().itemRows())
      if (row->title() == title) return row;
    return nullptr;
  }

  // Keeps the order of display, so a comparison with this list checks the sorting as well as the
  // content.
  QStringList itemTitles() {
    QStringList list;
    for (const ExclusionItemRow* row : page().itemRows())
      list.append(row->title());
    return list;
  }

  // Ends with a flush, after which the widget passed in may have been deleted by the redraw. A
  // null widget fails the test but returns from this helper alone; the caller's next lines still
  // run.
  void click(QWidget* widget, Qt::MouseButton button = Qt::LeftButton) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, button, Qt::NoModifier, widget->rect().center());
    flush();
  }

  // The switch of a list row (its trailing control).
  static DSwitch* switchOf(ExclusionListRow* row) {
    // Gives null for a missing row or another kind of trailing control, which click() then reports
    // as a failure.
    return row ? qobject_cast<DSwitch*>(row->trailing()) : nullptr;
  }

  // The id has to exist, as the result is used without a check. All calls share one static slot,
  // so a second call overwrites what an earlier reference points to; use one preset at a time.
  static const SplitPreset& preset(const char* id) {
    static std::optional<SplitPreset> found;
    found = split_texts::findPreset(QString::fromLatin1(id));
    return *found;
  }

  static ExcludedApp app(const char* name, const char* exe, const char* path, bool enabled = true) {
    return ExcludedApp{QString::fromUtf8(name), QString::fromUtf8(exe), QString::fromUtf8(path), enabled};
  }
};

TEST_F(ExclusionsPageTest, TheStatusSwitchAndTheModeRadiosChangeTheStore) {
  // The fixture stores no settings, so the page starts with split tunnelling off.
  EXPECT_EQ(page().statusTitle(), L10n::desktopSplitOff());
  EXPECT_EQ(page().statusSubtitle(), L10n::desktopSplitOffHint());
  click(page().statusSwitch());
  EXPECT_TRUE(SplitTunneling::enabled());
  ASSERT_EQ(events(QStringLiteral("split_enabled")).size(), 1u);
  EXPECT_EQ(events(QStringLiteral("split_enabled")).front()["source"], "screen");
  EXPECT_EQ(page().statusTitle(), L10n::desktopSplitOn());
  EXPECT_TRUE(page().statusSwitch()->value());

  const QList<SplitModeRadio*> radios = page().modeRadios();
  ASSERT_EQ(radios.size(), 2);
  EXPECT_EQ(radios[0]->mode(), SplitMode::except);
  EXPECT_TRUE(radios[0]->isCurrent());
  click(radios[0]);
  EXPECT_TRUE(events(QStringLiteral("split_mode")).empty()) << "the current mode changes nothing";
  // The radios are fetched again, since widgets from before a flush may have been replaced.
  click(page().modeRadios()[1]);
  EXPECT_EQ(SplitTunneling::mode(), SplitMode::only);
  ASSERT_EQ(events(QStringLiteral("split_mode")).size(), 1u);
  EXPECT_EQ(events(QStringLiteral("split_mode")).front()["mode"], "only");
  // The except mode lists three country presets, so a single row shows that the page was redrawn
  // for the new mode.
  EXPECT_EQ(page().countryRows().size(), 1) << "the only mode's one country preset";

  click(page().statusSwitch());
  EXPECT_FALSE(SplitTunneling::enabled());
  EXPECT_EQ(events(QStringLiteral("split_disabled")).size(), 1u);
}

TEST_F(ExclusionsPageTest, TheSummaryCountsPresetsOnSitesAndEnabledAppsInThisOrder) {
  // The store is filled before the first page() call, so the page is built from the final state
  // and needs no flush.
  SplitTunneling::setEnabled(true);
  SplitTunneling::addSite(QStringLiteral("example.org"), true);
  SplitTunneling::addApp(app("a", "a", "/opt/a"));
  SplitTunneling::addApp(app("b", "b", "/opt/b"));
  // Leaves two apps listed but one enabled. The summary therefore reads 3 presets, 1 site and 1
  // app.
  SplitTunneling::toggleApp(SplitTunneling::apps()[1], false);
  // The newcomers banks, local_network and games are on.
  EXPECT_EQ(page().statusSubtitle(), L10n::desktopSplitSummary(3, 1, 1));
  // The rows of moreRows() have fixed places: 0 for the universal presets, 1 for sites, 2 for
  // apps.
  EXPECT_EQ(page().moreRows()[2]->count(), QStringLiteral("1")) << "enabled apps only";
  EXPECT_EQ(page().moreRows()[1]->count(), QStringLiteral("1"));
}

TEST_F(ExclusionsPageTest, ListRowsShowTheirCountsAndSwitchesAndSelectTheirPanes) {
  EXPECT_EQ(page().pane(), ExclusionPane::apps());
  QStringList titles;
  for (const ExclusionListRow* row : page().countryRows())
    titles.append(row->title());
  EXPECT_EQ(titles, texts({"Banks", "Shops", "Office"}));
  // A country row shows the plain number while all its services are on and a fraction such as
  // "1/2" once some are off. The universal row below uses the fraction even when complete, as in
  // "2/2".
  EXPECT_EQ(countryRow(QStringLiteral("Banks"))->count(), QStringLiteral("2"));
  EXPECT_TRUE(switchOf(countryRow(QStringLiteral("Banks")))->value()) << "a recommended newcomer";
  EXPECT_FALSE(switchOf(countryRow(QStringLiteral("Shops")))->value());
  EXPECT_EQ(page().moreRows()[0]->count(), QStringLiteral("2/2"));
  EXPECT_EQ(page().countryPill(), L10n::desktopCountryRU());

  // The click lands on the switch inside the row, so it toggles the preset.
  click(switchOf(countryRow(QStringLiteral("Banks"))));
  EXPECT_FALSE(SplitTunneling::isOn(preset("banks")));
  ASSERT_EQ(events(QStringLiteral("split_preset_toggled")).size(), 1u);
  EXPECT_EQ(events(QStringLiteral("split_preset_toggled")).front()["preset_id"], "banks");
  EXPECT_EQ(events(QStringLiteral("split_preset_toggled")).front()["on"], false);

  // The apps pane is the one shown at the start and comes last here, so each click has to change
  // the pane to pass.
  const struct {
    int more;  // -1: the country row "Shops"
    ExclusionPane pane;
    QString title;
  } rows[] = {{-1, ExclusionPane::preset(QStringLiteral("shops")), QStringLiteral("Shops")},
              {0, ExclusionPane::universal(), L10n::desktopSplitAnyCountry()},
              {1, ExclusionPane::sites(), L10n::desktopSplitSitesTitle()},
              {2, ExclusionPane::apps(), L10n::desktopSplitAppsTitle()}};
  for (const auto& row : rows) {
    // The row is looked up inside the loop because the click of the turn before ended in a flush.
    click(row.more < 0 ? static_cast<QWidget*>(countryRow(QStringLiteral("Shops")))
                       : page().moreRows()[row.more]);
    EXPECT_EQ(page().pane(), row.pane) << row.title.toStdString();
    EXPECT_EQ(page().paneTitle(), row.title);
    if (row.more < 0)
      EXPECT_TRUE(countryRow(QStringLiteral("Shops"))->isSelected());
    else
      EXPECT_TRUE(page().moreRows()[row.more]->isSelected());
  }
}

TEST_F(ExclusionsPageTest, ThePresetPaneSwitchesServicesWithoutThePresetAndSurvivesAModeChange) {
  page().setPane(ExclusionPane::preset(QStringLiteral("banks")));
  EXPECT_EQ(itemTitles(), texts({"Сбер", "ВТБ"}));
  // The subtitle joins the service's domains and its address range with middle dots.
  EXPECT_EQ(itemRow(QStringLiteral("Сбер"))->subtitle(),
            QStringLiteral("sber.ru · sberbank.ru · 192.0.2.0/24"));
  EXPECT_EQ(itemRow(QStringLiteral("Сбер"))->letter(), QStringLiteral("С"));

  // With one of the two services off the preset itself stays on, and its count goes from "2" to
  // "1/2".
  click(itemRow(QStringLiteral("ВТБ"))->toggle());
  EXPECT_FALSE(SplitTunneling::isServiceOn(preset("banks").services[1]));
  EXPECT_TRUE(SplitTunneling::isOn(preset("banks"))) << "without the preset: it stays on";
  EXPECT_EQ(countryRow(QStringLiteral("Banks"))->count(), QStringLiteral("1/2"));
  EXPECT_FALSE(itemRow(QStringLiteral("ВТБ"))->toggle()->value());
  EXPECT_EQ(page().pane(), ExclusionPane::preset(QStringLiteral("banks"))) << "a store bump keeps the pane";

  // A change made directly in the store needs its own flush before the page shows it. Each mode
  // keeps its own lists, so the service switched off in the except mode is on again here.
  SplitTunneling::setMode(SplitMode::only);
  flush();
  EXPECT_EQ(page().pane(), ExclusionPane::preset(QStringLiteral("banks")));
  EXPECT_EQ(itemTitles(), texts({"Сбер", "ВТБ"})) << "found whatever the mode";
  EXPECT_TRUE(itemRow(QStringLiteral("ВТБ"))->toggle()->value()) << "the only mode's own list";
  // list() now gives the only mode's lists, so "sber" has to appear among the services disabled
  // there.
  click(itemRow(QStringLiteral("Сбер"))->toggle());
  EXPECT_TRUE(SplitTunneling::list().disabledServices.contains(QStringLiteral("sber")));

  // A preset id that is not found gives a pane without rows or title; the page does not fall back
  // to another pane.
  page().setPane(ExclusionPane::preset(QStringLiteral("gone")));
  EXPECT_TRUE(page().itemRows().isEmpty());
  EXPECT_TRUE(page().paneTitle().isEmpty());
}

TEST_F(ExclusionsPageTest, TheUniversalPaneSwitchesItsPresets) {
  page().setPane(ExclusionPane::universal());
  // The rows of this pane are whole presets, with their services in the subtitle. Their switches
  // therefore log a preset event and lower the universal count from 2/2 to 1/2.
  EXPECT_EQ(itemTitles(), texts({"Local network", "Games"}));
  EXPECT_EQ(itemRow(QStringLiteral("Games"))->subtitle(), QStringLiteral("Steam"));
  click(itemRow(QStringLiteral("Games"))->toggle());
  EXPECT_FALSE(SplitTunneling::isOn(preset("games")));
  EXPECT_EQ(page().moreRows()[0]->count(), QStringLiteral("1/2"));
  EXPECT_EQ(events(QStringLiteral("split_preset_toggled")).size(), 1u);
}

TEST_F(ExclusionsPageTest, TheUniversalCountIsAlwaysAFractionAlsoWithoutAnyAndTheCountryPillNamesTheCountry) {
  // A bundle at its smallest: one country preset without services and no universal presets, to
  // reach both zero counts.
  Json asset = {
      {"presets", Json::array({{{"id", "one"}, {"title", {{"en", "One"}}}, {"services", Json::array()}}})},
      {"universal", Json::array()}};
  QFile file(assetFolder() + QStringLiteral("/DE.json"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray::fromStdString(asset.dump()));
  // Closing writes out the buffered data, which the load on the next line has to find in the file.
  file.close();
  // The country code selects the bundle file, here DE.json. The reload comes before the first
  // page() call, so the page never sees the fixture's own bundle.
  loadSplit(Json{{"enabled", false}, {"mode", "except"}, {"country", "DE"}});
  EXPECT_EQ(page().moreRows()[0]->count(), QStringLiteral("0/0"));
  // With 0 of 0 services on the row counts as complete, so it shows the plain "0" and not a
  // fraction like the universal row.
  EXPECT_EQ(page().countryRows()[0]->count(), QStringLiteral("0")) << "all of no services are on";
  EXPECT_EQ(page().countryPill(), countryName(QStringLiteral("DE")));
}

TEST_F(ExclusionsPageTest, WhileOffTheColumnsAreDimmedAndStillWork) {
  EXPECT_DOUBLE_EQ(page().columnsOpacity(), ExclusionsPage::dimmedOpacity);
  // The preset can be switched while split tunnelling is off, and doing so does not turn it on.
  click(switchOf(countryRow(QStringLiteral("Shops"))));
  EXPECT_TRUE(SplitTunneling::isOn(preset("shops")));
  EXPECT_FALSE(SplitTunneling::enabled());
  SplitTunneling::setEnabled(true);
  flush();
  EXPECT_DOUBLE_EQ(page().columnsOpacity(), 1.0);
}

TEST_F(ExclusionsPageTest, AppRowsSwitchShowTheirPathAndTheRunningBadgeAndRemoveOnlyThroughTheMenu) {
  // Written before the page is built, and in lower case on purpose: the badge must appear for
  // "Chrome.EXE" although the running program is "chrome.exe".
  process(200, ::getuid(), QStringLiteral("/opt/google/chrome/chrome.exe"));
  SplitTunneling::addApp(app("Chrome", "Chrome.EXE", "/opt/google/chrome/Chrome.EXE"));
  SplitTunneling::addApp(app("tool", "tool", "tool"));
  EXPECT_TRUE(page().running().contains(QStringLiteral("chrome.exe")));
  EXPECT_EQ(itemTitles(), texts({"Chrome", "tool"}));
  EXPECT_EQ(itemRow(QStringLiteral("Chrome"))->badge(), L10n::desktopSplitRunning());
  EXPECT_TRUE(itemRow(QStringLiteral("tool"))->badge().isEmpty());
  // The exe name comes first, then the folder shortened to its last part: /opt/google/chrome
  // becomes /…/chrome.
  EXPECT_EQ(itemRow(QStringLiteral("Chrome"))->subtitle(), QStringLiteral("Chrome.EXE · /…/chrome"));
  EXPECT_EQ(itemRow(QStringLiteral("tool"))->subtitle(), QStringLiteral("tool · "))
      << "a bare name: no folder";
  EXPECT_EQ(itemRow(QStringLiteral("tool"))->letter(), QStringLiteral("T"));
  EXPECT_NE(page().findChild<QWidget*>(QStringLiteral("appsTip")), nullptr);

  // Switching an app off keeps its entry in the store; the count falls from 2 to 1 because it
  // covers enabled apps.
  click(itemRow(QStringLiteral("tool"))->toggle());
  EXPECT_FALSE(SplitTunneling::apps()[1].enabled);
  EXPECT_EQ(page().moreRows()[2]->count(), QStringLiteral("1"));

  click(itemRow(QStringLiteral("Chrome")), Qt::RightButton);
  ASSERT_NE(popup(), nullptr);
  ASSERT_EQ(popup()->entries().size(), 1u);
  EXPECT_EQ(popup()->entries()[0].label, L10n::desktopSplitRemove());
  QTest::keyClick(popup(), Qt::Key_Escape);
  flush();
  EXPECT_EQ(SplitTunneling::apps().size(), 2u) << "a dismissed menu removes nothing";

  // The first menu is gone after Escape, so a new one has to be opened and fetched.
  click(itemRow(QStringLiteral("Chrome")), Qt::RightButton);
  PopupMenu* menu = popup();
  ASSERT_NE(menu, nullptr);
  // The click goes to the menu itself, at the rectangle of the entry found by its id "remove",
  // which does not depend on the language of the label.
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->entryRect(QStringLiteral("remove")).center());
  flush();
  ASSERT_EQ(SplitTunneling::apps().size(), 1u);
  EXPECT_EQ(SplitTunneling::apps()[0].name, QStringLiteral("tool"));
}

TEST_F(ExclusionsPageTest, TheRunningProgramsAreReadOncePerPage) {
  process(200, ::getuid(), QStringLiteral("/usr/bin/firefox"));
  // Builds the page, and the settling inside page() lets the first read finish before the second
  // process appears.
  page();
  EXPECT_EQ(page().running(), QSet<QString>{QStringLiteral("firefox")});
  process(201, ::getuid(), QStringLiteral("/usr/bin/thunderbird"));
  // This store change redraws the page. Had the redraw read the proc folder again, "thunderbird"
  // would join the set.
  SplitTunneling::addSite(QStringLiteral("example.org"), true);
  flush();
  EXPECT_EQ(page().running(), QSet<QString>{QStringLiteral("firefox")}) << "a store bump asks nothing";
}

TEST_F(ExclusionsPageTest, APageGoneBeforeTheRunningProgramsAnswerDropsThem) {
  process(200, ::getuid(), QStringLiteral("/usr/bin/firefox"));
  // Created directly, because page() would settle and let the read finish. The fixture's _page
  // stays empty too, so the later page() call builds a fresh page.
  QPointer<ExclusionsPage> early = new ExclusionsPage(&window(), procFolder());
  EXPECT_TRUE(early->running().isEmpty()) << "not read yet";
  delete early.data();
  // Gives the pending read time to answer after its page was deleted; the answer must not reach
  // the dead page.
  flush();
  EXPECT_EQ(page().running(), QSet<QString>{QStringLiteral("firefox")}) << "the next page reads them again";
}

TEST_F(ExclusionsPageTest, SitesAreListedNewestFirstAndDeletedByTheirButton) {
  page().setPane(ExclusionPane::sites());
  EXPECT_EQ(page().emptyText(), L10n::desktopSplitSitesEmpty());
  // Added in the order a, b, and expected in the list as b, a.
  SplitTunneling::addSite(QStringLiteral("a.example"), true);
  SplitTunneling::addSite(QStringLiteral("b.example"), false);
  flush();
  EXPECT_TRUE(page().emptyText().isEmpty());
  EXPECT_EQ(itemTitles(), texts({"b.example", "a.example"}));
  EXPECT_EQ(itemRow(QStringLiteral("a.example"))->subtitle(), L10n::desktopSplitSubdomains());
  EXPECT_TRUE(itemRow(QStringLiteral("b.example"))->subtitle().isEmpty());
  // The trailing control of a site row is its delete button, and one click removes the site
  // without a question.
  click(itemRow(QStringLiteral("b.example"))->trailing());
  ASSERT_EQ(SplitTunneling::list().sites.size(), 1u);
  EXPECT_EQ(SplitTunneling::list().sites[0].domain, QStringLiteral("a.example"));
  EXPECT_EQ(events(QStringLiteral("split_site_removed")).size(), 1u);
}

TEST(SplitTexts, ShortPathsKeepTheFolderOrItsLastPartAndPresetIconsAllDraw) {
  // There is no fixture here, so the fonts are installed by the test before icon outlines are
  // asked for.
  Fonts::install();
  // The file name is dropped and the last folder kept: "/opt/Vendor/bin/app" gives "/…/bin". A
  // single folder stays whole as "/opt", and a bare name has no folder to show.
  const std::pair<const char*, const char*> paths[] = {
      {"/opt/Vendor/bin/app", "/…/bin"}, {"/opt/app", "/opt"}, {"app", ""}, {"/opt/Vendor/app", "/…/Vendor"}};
  for (const auto& [path, shown] : paths)
    EXPECT_EQ(split_texts::shortPath(QString::fromUtf8(path)), QString::fromUtf8(shown)) << path;
  // A name that maps to an icon without an outline would draw as nothing, so each must give a
  // non-empty one.
  for (const char* name : {"card", "building", "bag", "antenna", "people", "play", "car", "lock", "sparkles",
                           "wifi", "video", "gamepad", "other"}) {
    const QString icon = split_texts::presetIcon(QString::fromLatin1(name));
    EXPECT_FALSE(MaterialIcon::outline(icon, 24).isEmpty()) << name << " → " << icon.toStdString();
  }
  EXPECT_EQ(split_texts::presetIcon(QStringLiteral("other")), QStringLiteral("public"));
}

}  // namespace
}  // namespace zelmor::testing
