// The hot-key recorder of the settings page on a real X display: the keys come from the X
// server's keyboard (xdotool), the system-wide key is a real grab on the root window, and another
// client of the same server can hold a combination first. The tunnel is the fake service's, on
// virtual time.
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>

#include "core/desktop_settings.h"
#include "core/platform/preferences.h"
#include "core/update/app_update.h"
#include "tests/core/vpn/connection_fixture.h"
#include "tests/ui/desktop/x11/x11_observer.h"
#include "tests/ui/run_until.h"
#include "ui/desktop/desktop_scope.h"
#include "ui/desktop/desktop_services.h"
#include "ui/desktop/desktop_state.h"
#include "ui/desktop/live_traffic.h"
#include "ui/desktop/settings/hotkey_recorder.h"
#include "ui/desktop/settings_page.h"
#include "ui/desktop/system/desktop_window.h"

namespace zelmor::testing {
namespace {

using namespace std::chrono_literals;

// Another program on the desktop that holds Ctrl+Shift+K on the root window, over an X
// connection of its own (with the lock-key variants, as any hot-key tool grabs).
class OtherClientGrab {
public:
  OtherClientGrab() {
    _connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(_connection)) return;
    _root = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data->root;
    const std::optional<xcb_keycode_t> k = keycodeOf(0x6B);  // XK_k
    if (!k) return;
    _keycode = *k;
    for (const std::uint16_t locks : lockCombinations) {
      xcb_generic_error_t* error = xcb_request_check(
          _connection, xcb_grab_key_checked(_connection, 1, _root, modifiers | locks, _keycode,
                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
      if (error) {
        free(error);
        return;
      }
    }
    _held = true;
  }
  ~OtherClientGrab() { xcb_disconnect(_connection); }
  OtherClientGrab(const OtherClientGrab&) = delete;
  OtherClientGrab& operator=(const OtherClientGrab&) = delete;

  bool held() const { return _held; }

private:
  static constexpr std::uint16_t modifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;
  static constexpr std::array<std::uint16_t, 4> lockCombinations{0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                                                 XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

  std::optional<xcb_keycode_t> keycodeOf(xcb_keysym_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(_connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        _connection,
        xcb_get_keyboard_mapping(_connection, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr);
    if (!reply) return std::nullopt;
    std::optional<xcb_keycode_t> found;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    for (int code = 0; code < count && !found; ++code)
      for (int i = 0; i < reply->keysyms_per_keycode; ++i)
        if (syms[code * reply->keysyms_per_keycode + i] == keysym) {
          found = static_cast<xcb_keycode_t>(setup->min_keycode + code);
          break;
        }
    free(reply);
    return found;
  }

  xcb_connection_t* _connection = nullptr;
  xcb_window_t _root = XCB_WINDOW_NONE;
  xcb_keycode_t _keycode = 0;
  bool _held = false;
};

class HotkeyRecorderX11 : public ConnectionFixture {
protected:
  void SetUp() override {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run through with_desktop";
    ASSERT_TRUE(_x.connected());
    ConnectionFixture::SetUp();
    AppUpdate::resetForTesting();
    AppUpdate::load();
    DesktopWindow::instance().resetForTesting();
    _traffic = std::make_unique<LiveTraffic>(controller());
    _services = std::make_unique<DesktopServices>(controller(), DesktopWindow::instance());
    TaskProbe<> started(_services->start());
    settle();
    ASSERT_TRUE(started.done());
    ASSERT_TRUE(_services->hotKeyGrabbed()) << "ctrl+alt+z is grabbed";
    _root = std::make_unique<QWidget>();
    _root->resize(1200, 780);
    new DesktopScope(_root.get(), controller(), _services.get(), *_traffic);
    _page = new SettingsPage(_root.get());
    _page->resize(1200, 780);
    _root->show();
    const auto id = static_cast<xcb_window_t>(_root->winId());
    ASSERT_TRUE(waitFor([&] { return _x.viewable(id) && _x.activeWindow() == id; }))
        << "the page's window has the keyboard";
  }

  void TearDown() override {
    _root.reset();
    if (_services) _services->dispose();
    _services.reset();
    if (_traffic) _traffic->dispose();
    _traffic.reset();
    AppUpdate::resetForTesting();
    DesktopWindow::instance().resetForTesting();
    ConnectionFixture::TearDown();
  }

  // Waits in real time for what the X server brings.
  static bool waitFor(const std::function<bool()>& done) { return ::zelmor::testing::runUntil(done, 20s); }
  // Keys typed on the X server's keyboard, as xdotool names them ("ctrl+alt+z Escape").
  static bool type(const char* keys) {
    return X11Observer::xdotool(QStringList{QStringLiteral("key")} +
                                QString::fromLatin1(keys).split(u' ', Qt::SkipEmptyParts)) == 0;
  }
  static int runsFrom(const QString& source) {
    return static_cast<int>(connectLines().filter(QStringLiteral("▶ RUN source=") + source + u' ').size());
  }

  // The recorder open on the page, holding the keyboard.
  HotkeyRecorder* openRecorder() {
    _recording.emplace(_page->recordHotkey());
    HotkeyRecorder* recorder = nullptr;
    waitFor([&] {
      const QList<HotkeyRecorder*> open = _root->findChildren<HotkeyRecorder*>();
      recorder = open.isEmpty() ? nullptr : open.last();
      return recorder && recorder->hasFocus();
    });
    return recorder;
  }

  // Types `keys` into the open recorder and lets it close with what it shows.
  bool record(const char* keys, const QString& shown) {
    HotkeyRecorder* recorder = openRecorder();
    if (!recorder || !type(keys)) return false;
    if (!waitFor([&] { return recorder->combo() == shown; })) return false;
    advance(HotkeyRecorder::closeDelay);
    return runUntil([&] { return _recording->done(); });
  }

  X11Observer _x;
  std::unique_ptr<LiveTraffic> _traffic;
  std::unique_ptr<DesktopServices> _services;
  std::unique_ptr<QWidget> _root;
  SettingsPage* _page = nullptr;
  std::optional<TaskProbe<>> _recording;
};

TEST_F(HotkeyRecorderX11, ARecordedComboTogglesFromTheKeyboardAndTheOldOneNoLonger) {
  service({Start::ok()});
  ASSERT_TRUE(record("ctrl+shift+k", QStringLiteral("ctrl+shift+k")));
  EXPECT_EQ(Preferences::textValue(QStringLiteral("desktop.hotkey")), QStringLiteral("ctrl+shift+k"));
  ASSERT_TRUE(_services->hotKeyGrabbed());

  // The old combination first: once the new one's run shows, the old one was handled before it.
  ASSERT_TRUE(type("ctrl+alt+z ctrl+shift+k"));
  ASSERT_TRUE(waitFor([] { return runsFrom(QStringLiteral("hotkey")) >= 1; }));
  ASSERT_TRUE(runUntil([&] { return tunnelUp(controller()); }));
  EXPECT_EQ(runsFrom(QStringLiteral("hotkey")), 1) << "ctrl+alt+z did nothing";
  EXPECT_EQ(connectLines().filter(QStringLiteral("▶ RUN source=")).size(), 1);
}

TEST_F(HotkeyRecorderX11, WhileTheRecorderListensTheHotKeyIsRecordedAndAfterEscItTogglesAgain) {
  service({Start::ok()});
  ASSERT_TRUE(record("ctrl+alt+z", QStringLiteral("ctrl+alt+z")));
  EXPECT_EQ(runsFrom(QStringLiteral("hotkey")), 0) << "recorded, not run";
  EXPECT_EQ(DesktopSettings::hotkey(), QStringLiteral("ctrl+alt+z"));

  HotkeyRecorder* recorder = openRecorder();
  ASSERT_NE(recorder, nullptr);
  ASSERT_TRUE(type("Escape"));
  ASSERT_TRUE(runUntil([&] { return _recording->done(); }));
  EXPECT_EQ(DesktopSettings::hotkey(), QStringLiteral("ctrl+alt+z"));
  ASSERT_TRUE(_services->hotKeyGrabbed()) << "grabbed again after the recorder";

  ASSERT_TRUE(type("ctrl+alt+z"));
  ASSERT_TRUE(waitFor([] { return runsFrom(QStringLiteral("hotkey")) == 1; }));
  EXPECT_TRUE(runUntil([&] { return tunnelUp(controller()); }));
}

TEST_F(HotkeyRecorderX11, AComboAnotherClientHoldsKeepsTheOldKeyWorking) {
  service({Start::ok()});
  const OtherClientGrab other;
  ASSERT_TRUE(other.held());
  HotkeyRecorder* recorder = openRecorder();
  ASSERT_NE(recorder, nullptr);
  // The other client's grab takes Ctrl+Shift+K from the server's keyboard: the recorder gets it
  // as the user would type it into the focused window.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
  QCoreApplication::sendEvent(recorder, &press);
  advance(HotkeyRecorder::closeDelay);
  ASSERT_TRUE(runUntil([&] { return _recording->done(); }));
  EXPECT_EQ(Preferences::textValue(QStringLiteral("desktop.hotkey")), QStringLiteral("ctrl+alt+z"));
  EXPECT_EQ(appLogLines(QStringLiteral("hotkey")).filter(QStringLiteral("ctrl+shift+k is taken")).size(), 1);
  ASSERT_TRUE(_services->hotKeyGrabbed());

  ASSERT_TRUE(type("ctrl+alt+z"));
  ASSERT_TRUE(waitFor([] { return runsFrom(QStringLiteral("hotkey")) == 1; }));
  EXPECT_TRUE(runUntil([&] { return tunnelUp(controller()); }));
}

}  // namespace
}  // namespace zelmor::testing
