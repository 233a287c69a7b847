#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoroTask>
#include <QDesktopServices>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "core/app_config.h"
#include "core/desktop_settings.h"
#include "core/funnel.h"
#include "core/platform/preferences.h"
#include "l10n/strings.h"
#include "tests/support/app_stores.h"
#include "tests/support/manual_clock.h"
#include "tests/ui/test_window.h"
#include "tests/ui/theme_guard.h"
#include "ui/desktop/system/desktop_window.h"
#include "ui/desktop/wizard/setup_wizard.h"
#include "ui/fonts.h"

namespace zelmor::testing {

// Takes the addresses the app hands to the desktop's browser.
class UrlCatcher : public QObject {
  Q_OBJECT

public:
  UrlCatcher() {
    for (const char* scheme : {"http", "https", "file"})
      QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
  }
  ~UrlCatcher() override {
    for (const char* scheme : {"http", "https", "file"})
      QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
  }

  QList<QUrl> opened;

public slots:
  void open(const QUrl& url) { opened.append(url); }
};

// The setup wizard alone in an active offscreen window at its size, over a preference store of
// the test's own, the English texts and virtual time. Its two callbacks are counted.
class WizardFixture : public ::testing::Test {
protected:
  void SetUp() override {
    Fonts::install();
    ASSERT_TRUE(_dir.isValid());
    resetAppStores();
    Preferences::resetForTesting(_dir.filePath(QStringLiteral("preferences.json")));
    Funnel::load();
    DesktopSettings::load();
    AppConfig::resetForTesting();
    QCoro::waitFor(Strings::load(QStringLiteral("en")));
    ThemeGuard::use(AppTheme::Choice::light);
    DesktopWindow::instance().resetForTesting();
  }

  void TearDown() override {
    _window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    while (_clock.advanceToNext()) {
    }
    DesktopWindow::instance().resetForTesting();
    AppConfig::resetForTesting();
    resetAppStores();
  }

  SetupWizard& open() {
    _window = std::make_unique<TestWindow>();
    _wizard = new SetupWizard([this] { ++consents; },
                              [this](bool connect) -> QCoro::Task<> {
                                dones.append(connect);
                                co_return;
                              });
    _window->add(_wizard);
    _window->resize(DesktopWindow::wizardSize);
    _window->show();
    _window->activateWindow();
    QApplication::setActiveWindow(_window.get());
    QCoreApplication::processEvents();
    return *_wizard;
  }

  // A key as the keyboard gives it: to whatever has the focus.
  void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target ? target : _wizard, key, modifiers);
  }

  // A click in the middle of a widget (or at a point of it).
  static void click(QWidget* widget, std::optional<QPoint> at = std::nullopt) {
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at.value_or(widget->rect().center()));
  }

  // Settles the step's cross-fade and whatever else runs on the clock for a moment.
  void settle() { _clock.advance(std::chrono::milliseconds(400)); }

  QTemporaryDir _dir;
  ManualClock _clock;
  ThemeGuard _guard;
  std::unique_ptr<TestWindow> _window;
  SetupWizard* _wizard = nullptr;
  int consents = 0;
  QList<bool> dones;
};

}  // namespace zelmor::testing
