/*
 * Checks how the split tunneling settings turn into JSON text and back. Writing is compared as
 * exact text, so the order of keys counts. Reading is run over damaged and partial texts to fix
 * what survives an error and which defaults fill the gaps. The current time is passed in, which
 * keeps the results independent of the real clock.
 */
#include "core/split/split_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zelmor::ExcludedApp;
using zelmor::OwnSite;
using zelmor::SplitList;
using zelmor::SplitMode;
using zelmor::SplitSettings;

// Handed to every read as the current time. A site stored without a time gets exactly this value.
const QDateTime kNow(QDate(2026, 12, 26), QTime(9, 30, 0, 250));

using Texts = std::vector<std::string>;

QStringList listOf(const Texts& texts) {
  QStringList list;
  for (const std::string& text : texts)
    list << QString::fromStdString(text);
  return list;
}

// The markers that stand for settings in which both modes were already touched: the mode alone and
// the mode with its country. For "RU" these are except, except.RU, only and only.RU.
Texts bothModesTouched(const std::string& country) {
  return {"except", "except." + country, "only", "only." + country};
}

// Both modes and all their members are written even when empty, while an unset country leaves no
// key at all. The 89 milliseconds of the site must appear as ".089".
TEST(SplitSettings, WritesItsKeysInOrderWithTheCountryOnlyWhenSet) {
  SplitSettings settings;
  settings.enabled = true;
  settings.mode = SplitMode::only;
  settings.lists[SplitMode::except].presets = {QStringLiteral("banks")};
  settings.lists[SplitMode::only].disabledServices = {QStringLiteral("yt")};
  settings.lists[SplitMode::only].sites = {OwnSite{QStringLiteral("example.com"), false,
                                                   QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89)),
                                                   QStringLiteral("manual")}};
  settings.apps = {ExcludedApp{QStringLiteral("game"), QStringLiteral("game.exe"),
                               QStringLiteral("C:\\Games\\game.exe"), false}};
  settings.touched = {QStringLiteral("only"), QStringLiteral("only.RU")};
  EXPECT_EQ(
      settings.toJsonText().toStdString(),
      R"({"enabled":true,"mode":"only","lists":{"except":{"presets":["banks"],"disabledServices":[],"sites":[]},)"
      R"("only":{"presets":[],"disabledServices":["yt"],"sites":[{"domain":"example.com","includeSubdomains":false,)"
      R"("addedAt":"2026-03-04T05:06:07.089","source":"manual"}]}},"apps":[{"name":"game","exe":"game.exe",)"
      R"("path":"C:\\Games\\game.exe","enabled":false}],"firstRunDone":false,"touched":["only","only.RU"]})");

  settings.country = QStringLiteral("DE");
  const std::string withCountry = settings.toJsonText().toStdString();
  // Cuts the text before the lists, which shows that the country stands between the mode and the
  // lists.
  EXPECT_EQ(withCountry.substr(0, withCountry.find(",\"lists\"")),
            R"({"enabled":true,"mode":"only","country":"DE")");
  // Compares the written texts, so a member lost in reading would show up as a difference.
  const SplitSettings back = SplitSettings::read(settings.toJsonText(), kNow);
  EXPECT_EQ(back.toJsonText(), settings.toJsonText());
}

// Digits beyond the milliseconds are cut off, not rounded: 59.999999 seconds read as 59 s and 999
// ms. Rounding would carry into the next minute.
TEST(SplitSettings, AddedAtReadsWithMillisecondsMicrosecondsOrNone) {
  const struct {
    const char* text;
    std::optional<QDateTime> time;
  } cases[] = {
      {"2026-03-04T05:06:07.089", QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89))},
      {"2026-03-04T05:06:07.089123", QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89))},
      {"2026-03-04T05:06:59.999999", QDateTime(QDate(2026, 3, 4), QTime(5, 6, 59, 999))},
      {"2026-03-04T05:06:07", QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))},
      {"yesterday", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(SplitSettings::parseTime(QString::fromLatin1(row.text)), row.time);
  }
  // Three decimals are written even for a whole second, so stored times all have the same shape.
  EXPECT_EQ(SplitSettings::timeText(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))),
            QStringLiteral("2026-03-04T05:06:07.000"));
}

// Members are read in a fixed order, and the first bad one ends the reading: what came before
// stays, what comes after keeps its default. With corrupt apps, for instance, the mode and the
// "games" preset survive, but a stored `firstRunDone` of true is not reached.
TEST(SplitSettings, ReadingStopsAtTheFirstErrorAndKeepsWhatCameBefore) {
  const struct {
    const char* name;
    const char* text;
    bool enabled;
    SplitMode mode;
    Texts exceptPresets;
    Texts onlyPresets;
    // Only the count is compared. It is 0 in every row, also where a broken entry stands in the
    // list.
    int apps;
    bool firstRunDone;
    // Empty when an error stops the reading before the markers. When the text is sound but has no
    // markers, all four are filled in, so old settings count as touched.
    Texts touched;
    // Whether an error is reported. An unknown mode such as "ONLY" or 7 is no error; it reads as
    // `except`.
    bool error;
  } cases[] = {
      {"not JSON", "{\"enabled\": true", false, SplitMode::except, {}, {}, 0, false, {}, true},
      {"not an object", "[true]", false, SplitMode::except, {}, {}, 0, false, {}, true},
      {"a wrong first member",
       R"({"enabled":"yes","mode":"only"})",
       false,
       SplitMode::except,
       {},
       {},
       0,
       false,
       {},
       true},
      {"corrupt apps keep enabled, mode and lists",
       R"({"enabled":true,"mode":"only","lists":{"only":{"presets":["games"]}},"apps":[{"name":"x"}],"firstRunDone":true})",
       true,
       SplitMode::only,
       {},
       {"games"},
       0,
       false,
       {},
       true},
      {"apps that are no list",
       R"({"enabled":true,"apps":{"name":"x"},"touched":[]})",
       true,
       SplitMode::except,
       {},
       {},
       0,
       false,
       {},
       true},
      {"a bad only list after a good except list",
       R"({"lists":{"except":{"presets":["banks","banks"]},"only":{"presets":[1]}},"apps":[]})",
       false,
       SplitMode::except,
       {"banks"},
       {},
       0,
       false,
       {},
       true},
      {"a site without domain",
       R"({"enabled":true,"lists":{"except":{"sites":[{"source":"manual"}]}}})",
       true,
       SplitMode::except,
       {},
       {},
       0,
       false,
       {},
       true},
      {"list entries that are no objects are skipped",
       R"({"lists":{"except":[],"only":{"presets":["video"]}},"touched":["only"]})",
       false,
       SplitMode::except,
       {},
       {"video"},
       0,
       false,
       {"only"},
       false},
      {"a marker that is no text ends the markers",
       R"({"touched":["except",5,"only"]})",
       false,
       SplitMode::except,
       {},
       {},
       0,
       false,
       {"except"},
       true},
      {"no touched marks both modes for the split country",
       R"({"mode":"ONLY","apps":[],"firstRunDone":true})",
       false,
       SplitMode::except,
       {},
       {},
       0,
       true,
       bothModesTouched("RU"),
       false},
      {"no touched, with a stored country",
       R"({"mode":7,"country":"DE"})",
       false,
       SplitMode::except,
       {},
       {},
       0,
       false,
       bothModesTouched("DE"),
       false},
      {"nulls read as absent",
       R"({"enabled":null,"lists":null,"apps":null,"touched":null})",
       false,
       SplitMode::except,
       {},
       {},
       0,
       false,
       bothModesTouched("RU"),
       false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    QString error;
    const SplitSettings settings = SplitSettings::read(QString::fromUtf8(row.text), kNow, &error);
    EXPECT_EQ(settings.enabled, row.enabled);
    EXPECT_EQ(settings.mode, row.mode);
    // `at` throws for a missing key, so this also requires both lists to exist after each read,
    // even one of text that is not JSON. The row that stores "banks" twice expects it once.
    EXPECT_EQ(settings.lists.at(SplitMode::except).presets, listOf(row.exceptPresets));
    EXPECT_EQ(settings.lists.at(SplitMode::only).presets, listOf(row.onlyPresets));
    EXPECT_EQ(static_cast<int>(settings.apps.size()), row.apps);
    EXPECT_EQ(settings.firstRunDone, row.firstRunDone);
    EXPECT_EQ(settings.touched, listOf(row.touched));
    // The error text is the only sign of a partial read, as the settings come back either way.
    EXPECT_EQ(!error.isEmpty(), row.error) << error.toStdString();
  }
}

// A site without the optional members covers its subdomains, was added now and counts as typed by
// hand. An app without them has an empty path and is enabled. The second site sets all members and
// must keep each of them.
TEST(SplitSettings, MissingMembersOfSitesAndAppsTakeTheirDefaults) {
  const SplitSettings settings = SplitSettings::read(
      QStringLiteral(R"({"lists":{"except":{"sites":[{"domain":"a.example"},)"
                     R"({"domain":"b.example","includeSubdomains":false,"addedAt":"2026-01-02T03:04:05.006",)"
                     R"("source":"import"}]}},"apps":[{"name":"game","exe":"game.exe"}]})"),
      kNow);
  const std::vector<OwnSite>& sites = settings.lists.at(SplitMode::except).sites;
  // An assertion, since the lines below index into the list.
  ASSERT_EQ(sites.size(), 2u);
  EXPECT_EQ(sites[0], (OwnSite{QStringLiteral("a.example"), true, kNow, QStringLiteral("manual")}));
  EXPECT_EQ(sites[1], (OwnSite{QStringLiteral("b.example"), false,
                               QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6)), QStringLiteral("import")}));
  ASSERT_EQ(settings.apps.size(), 1u);
  EXPECT_EQ(settings.apps[0],
            (ExcludedApp{QStringLiteral("game"), QStringLiteral("game.exe"), QString(), true}));
}

TEST(SplitSettings, ADeeplyNestedTextIsRefusedAsAWhole) {
  // Balanced brackets, 5000 deep, so the text is refused for its depth and not for bad syntax.
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  QString error;
  const SplitSettings settings =
      SplitSettings::read(QString::fromStdString(R"({"enabled":true,"lists":)" + deep + "}"), kNow, &error);
  // `enabled` stands before the deep part and is still not taken, unlike with a bad member: the
  // depth refuses the text before any member is read.
  EXPECT_FALSE(settings.enabled);
  EXPECT_TRUE(error.contains(QStringLiteral("nested deeper"))) << error.toStdString();
}

}  // namespace
