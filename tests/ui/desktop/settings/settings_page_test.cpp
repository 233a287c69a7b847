/*
 * Drives the settings page as a user would and checks what ends up in the preferences, theme,
 * language, hot key and update row. The first test feeds key events straight to the recorder's
 * combo function, while the others build the page once through page(), with a fake hot-key grab
 * that logs its tries and can refuse a key. Rows are looked up by title again at each use, because
 * a change may build the page anew and leave an old pointer dangling. The recorder tests share one
 * order: start the recording, settle, press keys, then run until the task is done.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include "core/app_info.h"
#include "core/config/remote_config.h"
#include "core/update/app_update.h"
#include "l10n/app_language.h"
#include "l10n/l10n.h"
#include "tests/core/vpn/connection_fixture.h"
#include "ui/app_theme.h"
#include "ui/desktop/desktop_scope.h"
#include "ui/desktop/desktop_services.h"
#include "ui/desktop/kit/d_button.h"
#include "ui/desktop/kit/d_switch.h"
#include "ui/desktop/kit/kbd.h"
#include "ui/desktop/kit/setting_row.h"
#include "ui/desktop/live_traffic.h"
#include "ui/desktop/settings/hotkey_recorder.h"
#include "ui/desktop/settings/settings_dropdown.h"
#include "ui/desktop/settings/update_row.h"
#include "ui/desktop/settings_page.h"
#include "ui/desktop/system/desktop_window.h"
#include "ui/widgets/progress_bar.h"

namespace zelmor::testing {
namespace {

using namespace std::chrono_literals;

// Needs no widget, since comboOf is static and works on the event alone; nullopt means that the
// press is not recorded.
std::optional<QString> combo(int key, Qt::KeyboardModifiers modifiers, bool repeat = false) {
  const QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), repeat);
  return HotkeyRecorder::comboOf(event);
}

TEST(HotkeyRecorder, RecordsLettersAndMainDigitsWithModifiersInAFixedOrder) {
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, alt = Qt::AltModifier, shift = Qt::ShiftModifier,
                              meta = Qt::MetaModifier;
  // Shift alone doesn't make a combo: with K it gives nothing, while with Alt it gives
  // alt+shift+k. The names come out as ctrl, alt, shift, win however the flags were joined, so
  // Meta and Ctrl with 1 become ctrl+win+1. A keypad digit differs from a main one just by the
  // KeypadModifier flag, which is enough to refuse it.
  const struct {
    int key;
    Qt::KeyboardModifiers modifiers;
    std::optional<QString> expected;
  } rows[] = {
      {Qt::Key_K, ctrl, QStringLiteral("ctrl+k")},
      {Qt::Key_K, ctrl | shift, QStringLiteral("ctrl+shift+k")},
      {Qt::Key_K, shift, std::nullopt},
      {Qt::Key_K, shift | alt, QStringLiteral("alt+shift+k")},
      {Qt::Key_1, meta | ctrl, QStringLiteral("ctrl+win+1")},
      {Qt::Key_Z, ctrl | alt | shift | meta, QStringLiteral("ctrl+alt+shift+win+z")},
      {Qt::Key_F5, ctrl, std::nullopt},
      {Qt::Key_1, ctrl | Qt::KeypadModifier, std::nullopt},
      {Qt::Key_Control, ctrl, std::nullopt},
      {Qt::Key_K, Qt::NoModifier, std::nullopt},
      {Qt::Key_Space, ctrl, std::nullopt},
  };
  for (const auto& row : rows)
    EXPECT_EQ(combo(row.key, row.modifiers), row.expected) << row.key << " " << row.modifiers;
  EXPECT_EQ(combo(Qt::Key_K, ctrl, true), std::nullopt) << "auto-repeats are ignored";
}

class SettingsPageTest : public ConnectionFixture {
protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    // The updater and the window are process-wide, so what an earlier test left in them would
    // otherwise show on this page.
    AppUpdate::resetForTesting();
    AppUpdate::load();
    DesktopWindow::instance().resetForTesting();
  }

  void TearDown() override {
    // The page goes while the services and the traffic it was given still exist, and each of those
    // is disposed before it is freed. The null checks cover a test that never built the page.
    _root.reset();
    if (_services) _services->dispose();
    _services.reset();
    if (_traffic) _traffic->dispose();
    _traffic.reset();
    AppUpdate::resetForTesting();
    ConnectionFixture::TearDown();
  }

  // The page in a root with the desktop services, whose hot-key grab refuses the keys in `taken`.
  SettingsPage& page() {
    // Built on the first call and reused later, so the helpers can call this freely. Tests that
    // use _root or _services directly call it first, as both are null until then.
    if (!_root) {
      _traffic = std::make_unique<LiveTraffic>(controller());
      _services = std::make_unique<DesktopServices>(controller(), DesktopWindow::instance());
      // Both hooks are replaced before the first registration, so the test takes no real
      // system-wide key. The grab reads the combo from the settings instead of its argument, which
      // puts the written form, such as ctrl+alt+z, in the log. Returning false plays a key that is
      // already taken.
      _services->grabHotKey = [this](const HotKey&, std::function<void()>) {
        grabs << DesktopSettings::hotkey();
        return !taken.contains(DesktopSettings::hotkey());
      };
      _services->releaseHotKey = [this] { ++releases; };
      // This registration goes through the fake grab too, so the tests read the log from its end
      // and not from its start.
      QCoro::waitFor(_services->registerHotKey());
      _root = std::make_unique<QWidget>();
      _root->resize(1200, 780);
      new DesktopScope(_root.get(), controller(), _services.get(), *_traffic);
      _page = new SettingsPage(_root.get());
      _page->resize(1200, 780);
      _root->show();
      // Keyboard focus needs an active window. It is an EXPECT because the ASSERT macros return
      // without a value and so can't stand in a function that returns a reference.
      EXPECT_TRUE(QTest::qWaitForWindowActive(_root.get()));
    }
    return *_page;
  }

  // Searches the current page on each call, so the result shouldn't be kept across a change of
  // settings. An unknown title fails the test and gives null.
  SettingRow* row(const QString& title) {
    for (SettingRow* found : page().findChildren<SettingRow*>())
      if (found->accessibleName() == title) return found;
    ADD_FAILURE() << "no row " << title.toStdString();
    return nullptr;
  }
  DSwitch* toggleOf(const QString& title) { return row(title)->findChild<DSwitch*>(); }
  SettingsDropdown* dropdownOf(const QString& title) { return row(title)->findChild<SettingsDropdown*>(); }
  QString hotkeyCap() { return row(L10n::desktopSettingsToggleHotkey())->findChild<Kbd*>()->label(); }
  // The newest: an earlier one may still be fading out.
  HotkeyRecorder* recorder() { return _root->findChildren<HotkeyRecorder*>().last(); }

  // Sends the key to the recorder itself, wherever the focus is. A recorder must be open, because
  // last() needs a non-empty list.
  void press(int key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(recorder(), Qt::Key(key), modifiers);
  }

  std::unique_ptr<LiveTraffic> _traffic;
  std::unique_ptr<DesktopServices> _services;
  std::unique_ptr<QWidget> _root;
  // A child of _root, which deletes it, so it must not be used after _root is reset.
  SettingsPage* _page = nullptr;
  // Combos in the settings' written form, all lower case, as the fake grab compares them as text.
  QStringList taken;
  // Holds refused tries as well as successful ones, in the order they were made.
  QStringList grabs;
  int releases = 0;
};

TEST_F(SettingsPageTest, EachSwitchWritesItsDesktopPreferenceAndRaisesChangedOnce) {
  const std::vector<std::pair<QString, QString>> switches = {
      {L10n::desktopSettingsStartWithWindows(), QStringLiteral("desktop.startWithWindows")},
      {L10n::desktopSettingsConnectOnLaunch(), QStringLiteral("desktop.connectOnLaunch")},
      {L10n::desktopSettingsCloseToTray(), QStringLiteral("desktop.closeToTray")},
      {L10n::desktopSettingsReconnect(), QStringLiteral("desktop.reconnect")},
      {L10n::desktopSettingsLan(), QStringLiteral("desktop.lanAccess")},
      {L10n::dashboardKillSwitchTitle(), QStringLiteral("desktop.killSwitch")},
  };
  for (const auto& [title, key] : switches) {
    // The starting value is read and not assumed, so the loop doesn't depend on the default of any
    // switch.
    const bool before = toggleOf(title)->value();
    EXPECT_EQ(toggleOf(title)->text(), before ? L10n::desktopTrayOn() : L10n::desktopTrayOff());
    // A new spy for each switch starts at zero, so a count of 1 belongs to this click alone.
    QSignalSpy changes(&DesktopSettings::changed(), &ChangeCounter::valueChanged);
    QTest::mouseClick(toggleOf(title), Qt::LeftButton);
    EXPECT_EQ(Preferences::boolValue(key), !before) << key.toStdString();
    EXPECT_EQ(changes.count(), 1) << key.toStdString();
    EXPECT_EQ(toggleOf(title)->value(), !before) << "the page was built again";
    EXPECT_EQ(toggleOf(title)->text(), !before ? L10n::desktopTrayOn() : L10n::desktopTrayOff());
  }
  EXPECT_TRUE(row(L10n::dashboardKillSwitchTitle())->isHighlighted()) << "on or off";

  // The update switch stays out of the table because its value is read through AppUpdate and not
  // from a desktop preference. One click has to end on false, so this part relies on automatic
  // updates being on after the reset in SetUp.
  QSignalSpy changes(&DesktopSettings::changed(), &ChangeCounter::valueChanged);
  QTest::mouseClick(toggleOf(L10n::updateSettingsAuto()), Qt::LeftButton);
  EXPECT_FALSE(AppUpdate::autoUpdate());
  EXPECT_EQ(changes.count(), 1) << "the page raises it for the update setting";
  EXPECT_FALSE(toggleOf(L10n::updateSettingsAuto())->value());
}

TEST_F(SettingsPageTest, ThemeAndLanguageChoicesShowAtOnceAndTheSystemEntryRemovesTheOverride) {
  const QString theme = L10n::desktopSettingsTheme();
  EXPECT_EQ(dropdownOf(theme)->currentLabel(), L10n::desktopSettingsThemeSystem());
  dropdownOf(theme)->choose(1);
  settle();
  EXPECT_EQ(AppTheme::current(), AppTheme::Choice::light);
  EXPECT_EQ(Preferences::textValue(QStringLiteral("appTheme")), QStringLiteral("light"));
  EXPECT_EQ(dropdownOf(theme)->currentLabel(), AppTheme::title(AppTheme::Choice::light));

  const QString language = L10n::dashboardLanguage();
  EXPECT_EQ(dropdownOf(language)->currentLabel(), L10n::desktopSettingsThemeSystem());
  // The system entry has index 0, so a language sits one place after its position in
  // languageCodes(): position 2 is chosen with 3. A code that isn't in the list would give -1 + 1
  // = 0, the system entry, and the check of the chosen language would fail.
  dropdownOf(language)->choose(
      static_cast<std::size_t>(SettingsPage::languageCodes().indexOf(QStringLiteral("de"))) + 1);
  settle();
  EXPECT_EQ(AppLanguage::chosen(), QStringLiteral("de"));
  // The title of this row is itself translated, so it is asked for again; the constant above still
  // holds it in the earlier language.
  EXPECT_EQ(dropdownOf(L10n::dashboardLanguage())->currentLabel(),
            AppLanguage::nativeName(QStringLiteral("de")));
  dropdownOf(L10n::dashboardLanguage())->choose(0);
  settle();
  EXPECT_EQ(AppLanguage::chosen(), std::nullopt);
  EXPECT_EQ(dropdownOf(L10n::dashboardLanguage())->currentLabel(), L10n::desktopSettingsThemeSystem());
  // Undoes the light choice made above, so that later tests start from the system theme.
  QCoro::waitFor(AppTheme::choose(AppTheme::Choice::system));
}

TEST_F(SettingsPageTest, TheRecorderClosesOnce350MsAfterTheFirstComboWithTheLastAndRegistersIt) {
  page();
  // The probe starts the task without waiting for it, which lets the test press keys while the
  // recording is still open.
  TaskProbe<> recording(page().recordHotkey());
  settle();
  ASSERT_FALSE(_root->findChildren<HotkeyRecorder*>().isEmpty());
  EXPECT_EQ(releases, 1) << "the hot key is let go while the recorder listens";
  press(Qt::Key_K, Qt::ControlModifier);  // the palette's key, recorded instead
  // The time runs from the first combo and the second doesn't restart it: 200 + 149 = 349 ms
  // leaves the recorder open, and one more millisecond closes it. Had the second press restarted
  // the wait, the recorder would stay open until 550 ms.
  advance(200ms);
  press(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
  advance(149ms);
  EXPECT_FALSE(recording.done());
  advance(1ms);
  // The combo still has to be stored and registered after the recorder closes, so the test waits
  // for the whole task before it looks at the results.
  ASSERT_TRUE(runUntil([&] { return recording.done(); }));
  EXPECT_EQ(DesktopSettings::hotkey(), QStringLiteral("ctrl+shift+k"));
  EXPECT_EQ(hotkeyCap(), QStringLiteral("Ctrl+Shift+K"));
  EXPECT_EQ(grabs.last(), QStringLiteral("ctrl+shift+k"));
  EXPECT_TRUE(_services->hotKeyGrabbed());
}

TEST_F(SettingsPageTest, EscapeKeepsTheKeyAndATakenComboGoesBackToTheOldOne) {
  page();
  TaskProbe<> escaped(page().recordHotkey());
  settle();
  // Ctrl+F5 is not a recordable combo, so it leaves nothing behind that Escape could keep.
  press(Qt::Key_F5, Qt::ControlModifier);
  press(Qt::Key_Escape, Qt::NoModifier);
  ASSERT_TRUE(runUntil([&] { return escaped.done(); }));
  EXPECT_EQ(DesktopSettings::hotkey(), QStringLiteral("ctrl+alt+z"));
  EXPECT_EQ(grabs.last(), QStringLiteral("ctrl+alt+z")) << "registered again after the recorder";
  EXPECT_TRUE(_services->hotKeyGrabbed());

  taken << QStringLiteral("ctrl+shift+k");
  TaskProbe<> refused(page().recordHotkey());
  settle();
  press(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(runUntil([&] { return refused.done(); }));
  EXPECT_EQ(DesktopSettings::hotkey(), QStringLiteral("ctrl+alt+z"));
  EXPECT_EQ(hotkeyCap(), QStringLiteral("Ctrl+Alt+Z"));
  // The fake grab logs what the settings hold at that moment, so these two entries show the order:
  // the new combo was stored and tried, and after the refusal the old one was stored and tried
  // again.
  EXPECT_EQ(grabs.mid(grabs.size() - 2),
            (QStringList{QStringLiteral("ctrl+shift+k"), QStringLiteral("ctrl+alt+z")}));
  EXPECT_TRUE(_services->hotKeyGrabbed());
}

TEST_F(SettingsPageTest, TheUpdateRowFollowsTheUpdaterState) {
  page();
  // Finds the row anew on each call, since a change of state may replace it.
  const auto shown = [&] { return page().findChild<UpdateRow*>(); };
  EXPECT_EQ(shown()->title(), L10n::updateSettingsCurrent(AppInfo::version())) << "no offer known";

  // The two raw strings join into one JSON object. Build 999999 is there to be newer than the
  // running one, and a minimum of 1 keeps the update from being a required one.
  Preferences::setText(QStringLiteral("remoteConfig"),
                       QStringLiteral(R"({"update":{"windows":{"latestBuild":999999,"minBuild":1,)"
                                      R"("latestVersion":"9.9.9","page":"https://zelmor.example/get"}}})"));
  // The config has to forget its earlier state before it reads the text just stored, and the
  // updater loads last because its offer comes from that config.
  RemoteConfig::resetForTesting();
  RemoteConfig::load();
  AppUpdate::load();
  // The trailing widget is a button in the states that wait for the user and a progress bar while
  // the updater is at work. An empty hint means that the row shows none.
  const struct {
    UpdateState state;
    QString hint;
    const char* trailing;
  } rows[] = {
      {UpdateState::available, {}, "DButton"},
      {UpdateState::downloading, {}, "ProgressBar"},
      {UpdateState::ready, L10n::updateNotifyBody(), "DButton"},
      {UpdateState::installing, {}, "ProgressBar"},
      {UpdateState::failed, L10n::updateFailed(), "DButton"},
  };
  for (const auto& row : rows) {
    AppUpdate::setStateForTesting(row.state, 0.4);
    EXPECT_EQ(shown()->title(), L10n::updateAvailable(QStringLiteral("9.9.9")))
        << static_cast<int>(row.state);
    EXPECT_EQ(shown()->hint(), row.hint) << static_cast<int>(row.state);
    const auto* button = shown()->findChild<DButton*>();
    const auto* bar = shown()->findChild<ProgressBar*>();
    EXPECT_EQ(button != nullptr, QByteArray(row.trailing) == "DButton") << static_cast<int>(row.state);
    // The progress of 0.4 is passed in every state, yet installing has to show a bar without a
    // position, while downloading shows a measured one.
    if (bar) {
      EXPECT_EQ(bar->isIndeterminate(), row.state == UpdateState::installing);
    }
  }
  // The loop ended on the failed state, so ready is set again before its button's label is read.
  AppUpdate::setStateForTesting(UpdateState::ready);
  EXPECT_EQ(shown()->findChild<DButton*>()->options().label, L10n::updateRestart());
}

}  // namespace
}  // namespace zelmor::testing
