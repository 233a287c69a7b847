/*
 * Tests the desktop settings as a typed layer over the preferences file. Before loading, getters
 * give defaults and setters store nothing, though the change counter still moves; after loading,
 * each setter writes under a "desktop." key. The tests also cover stored values of the wrong type
 * and the label shown for a hotkey. The settings are static state, so the fixture resets them
 * around each test.
 */
#include "core/desktop_settings.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/platform/preferences.h"
#include "tests/support/app_stores.h"

namespace {

using zelmor::DesktopSettings;
using zelmor::Preferences;

class DesktopSettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    // The file does not exist yet, so each test begins with no stored keys.
    Preferences::resetForTesting(_dir.filePath(QStringLiteral("preferences.json")));
    DesktopSettings::resetForTesting();
  }
  void TearDown() override { zelmor::testing::resetAppStores(); }
  QTemporaryDir _dir;
};

TEST_F(DesktopSettingsTest, UnloadedItGivesDefaultsWritesNothingAndTheCounterStillMoves) {
  EXPECT_TRUE(DesktopSettings::lanAccess());
  EXPECT_FALSE(DesktopSettings::killSwitch());
  EXPECT_TRUE(DesktopSettings::reconnect());
  EXPECT_TRUE(DesktopSettings::connectOnLaunch());
  EXPECT_TRUE(DesktopSettings::startWithWindows());
  EXPECT_TRUE(DesktopSettings::closeToTray());
  EXPECT_FALSE(DesktopSettings::closeAsked());
  EXPECT_FALSE(DesktopSettings::trayToldOnce());
  EXPECT_EQ(DesktopSettings::hotkey(), QStringLiteral("ctrl+alt+z"));

  // Declared before the listener and so destroyed after it: the connection is gone before the
  // vector its lambda writes to.
  std::vector<qint64> signalled;
  const QObject listener;  // the connection ends with the test
  QObject::connect(&DesktopSettings::changed(), &zelmor::ChangeCounter::valueChanged, &listener,
                   [&](qint64 value) { signalled.push_back(value); });
  DesktopSettings::setKillSwitch(true);
  DesktopSettings::setHotkey(QStringLiteral("ctrl+f10"));
  // Two setter calls give two steps, 1 and 2, each signalled once, even though neither value was
  // kept.
  EXPECT_EQ(DesktopSettings::changed().value(), 2);
  EXPECT_EQ(signalled, (std::vector<qint64>{1, 2}));
  EXPECT_FALSE(DesktopSettings::killSwitch());
  EXPECT_TRUE(Preferences::keys().isEmpty());
}

TEST_F(DesktopSettingsTest, LoadedEveryWriteIsStoredUnderItsDesktopKey) {
  DesktopSettings::load();
  DesktopSettings::setLanAccess(false);
  DesktopSettings::setKillSwitch(true);
  DesktopSettings::setReconnect(false);
  DesktopSettings::setConnectOnLaunch(false);
  DesktopSettings::setStartWithWindows(false);
  DesktopSettings::setCloseToTray(false);
  DesktopSettings::setCloseAsked(false);    // written as true all the same
  DesktopSettings::setTrayToldOnce(false);  // likewise
  DesktopSettings::setHotkey(QStringLiteral("ctrl+shift+v"));
  // Nine setters were called, so the counter stands at nine; the two calls with false count as
  // well.
  EXPECT_EQ(DesktopSettings::changed().value(), 9);

  // Reads the file again, so the checks below see what reached the disk and not just values held
  // in memory.
  Preferences::load(Preferences::filePath());
  EXPECT_EQ(Preferences::keys(),
            QStringList({QStringLiteral("desktop.closeAsked"), QStringLiteral("desktop.closeToTray"),
                         QStringLiteral("desktop.connectOnLaunch"), QStringLiteral("desktop.hotkey"),
                         QStringLiteral("desktop.killSwitch"), QStringLiteral("desktop.lanAccess"),
                         QStringLiteral("desktop.reconnect"), QStringLiteral("desktop.startWithWindows"),
                         QStringLiteral("desktop.trayTold")}));
  EXPECT_FALSE(DesktopSettings::lanAccess());
  EXPECT_TRUE(DesktopSettings::killSwitch());
  EXPECT_FALSE(DesktopSettings::reconnect());
  EXPECT_FALSE(DesktopSettings::connectOnLaunch());
  EXPECT_FALSE(DesktopSettings::startWithWindows());
  EXPECT_FALSE(DesktopSettings::closeToTray());
  // False was passed for this flag and the next, yet both read true: once set, these setters
  // cannot take the answer back.
  EXPECT_TRUE(DesktopSettings::closeAsked());
  EXPECT_TRUE(DesktopSettings::trayToldOnce());
  EXPECT_EQ(DesktopSettings::hotkeyLabel(), QStringLiteral("Ctrl+Shift+V"));
}

TEST_F(DesktopSettingsTest, AStoredValueOfAnotherTypeReadsAsTheDefault) {
  DesktopSettings::load();
  // The text "false" is not converted to a boolean. The getter gives its default, true, which is
  // why this value shows the difference.
  Preferences::setText(QStringLiteral("desktop.lanAccess"), QStringLiteral("false"));
  Preferences::setBool(QStringLiteral("desktop.hotkey"), true);
  EXPECT_TRUE(DesktopSettings::lanAccess());
  EXPECT_EQ(DesktopSettings::hotkey(), QStringLiteral("ctrl+alt+z"));
}

// Parts are split at "+" and only their first character is raised; the rest stays as it is, so
// "cTRL" becomes "CTRL" and "pageUp" becomes "PageUp". Empty parts survive, which keeps both plus
// signs of "ctrl++".
TEST(DesktopSettingsLabel, OneCharacterPartsAreUpperCasedLongerOnesOnlyAtTheStart) {
  const std::pair<const char*, const char*> cases[] = {
      {"ctrl+alt+z", "Ctrl+Alt+Z"},
      {"ctrl+f10", "Ctrl+F10"},
      {"shift+pageUp", "Shift+PageUp"},
      {"cTRL+x", "CTRL+X"},
      {"z", "Z"},
      {"", ""},
      {"ctrl++", "Ctrl++"},
  };
  for (const auto& [hotkey, label] : cases)
    EXPECT_EQ(DesktopSettings::labelOf(QString::fromLatin1(hotkey)), QString::fromLatin1(label)) << hotkey;
}

}  // namespace
