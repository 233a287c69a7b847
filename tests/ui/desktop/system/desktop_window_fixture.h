#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QWidget>

#include "core/desktop_settings.h"
#include "core/platform/preferences.h"
#include "tests/core/app_test_folder.h"
#include "tests/support/app_stores.h"
#include "tests/support/manual_clock.h"
#include "ui/desktop/system/desktop_window.h"

namespace zelmor::testing {

// The window controller over a real offscreen top-level widget, with its own preferences, a tray
// host that tests can take away, a fixed work area and virtual time.
class DesktopWindowFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    // A file of its own each time, so that a table row starts from nothing stored.
    Preferences::resetForTesting(_dir.filePath(QStringLiteral("preferences-%1.json").arg(++_files)));
    DesktopSettings::resetForTesting();
    DesktopSettings::load();
    desktop().resetForTesting();
    desktop().trayAvailable = [this] { return _trayHost; };
    desktop().workArea = [this] { return _workArea; };
    _closedToTray = 0;
    desktop().onClosedToTray = [this] { ++_closedToTray; };
  }

  void TearDown() override {
    desktop().resetForTesting();
    delete _window.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    resetAppStores();
  }

  static DesktopWindow& desktop() { return DesktopWindow::instance(); }

  QWidget& start(bool hidden = false, bool wizard = false) {
    _window = new QWidget();
    desktop().init(_window, hidden, wizard);
    return *_window;
  }

  // The window is gone once the deferred deletes ran.
  bool gone() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return _window.isNull();
  }

  AppTestFolder _dir;
  ManualClock _clock;
  QPointer<QWidget> _window;
  bool _trayHost = true;
  QRect _workArea{0, 0, 1920, 1040};
  int _closedToTray = 0;
  int _files = 0;
};

}  // namespace zelmor::testing
