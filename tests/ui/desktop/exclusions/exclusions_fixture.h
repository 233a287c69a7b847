#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <memory>
#include <nlohmann/json.hpp>

#include "core/split/split_tunneling.h"
#include "tests/core/vpn/connection_fixture.h"
#include "tests/ui/test_window.h"
#include "ui/desktop/dialogs/desktop_overlay.h"
#include "ui/desktop/exclusions_page.h"
#include "ui/desktop/servers/popup_menu.h"

namespace zelmor::testing {

// The exclusions page in a window over the split-tunnelling store with the fixture preset bundle
// (country presets banks, shops, lan_minded and video_only; universal local_network and games),
// and a proc folder the test fills.
class ExclusionsFixture : public ConnectionFixture {
protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    ASSERT_TRUE(QDir().mkpath(assetFolder()));
    ASSERT_TRUE(QDir().mkpath(procFolder()));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZELMOR_TEST_FIXTURES "/split/RU.json"),
                            assetFolder() + QStringLiteral("/RU.json")));
    loadSplit();
  }

  void TearDown() override {
    delete _page.data();
    _window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SplitTunneling::resetForTesting();
    ConnectionFixture::TearDown();
  }

  QString assetFolder() const { return _dir.filePath(QStringLiteral("split")); }
  QString procFolder() const { return _dir.filePath(QStringLiteral("proc")); }

  // The store loaded again from the preferences (the stored settings, when given, first).
  void loadSplit(const std::optional<nlohmann::ordered_json>& settings = std::nullopt) {
    if (settings)
      Preferences::setText(QStringLiteral("split.settings"), QString::fromStdString(settings->dump()));
    SplitTunneling::resetForTesting(assetFolder());
    QCoro::waitFor(SplitTunneling::load());
  }

  TestWindow& window() {
    if (!_window) {
      _window = std::make_unique<TestWindow>();
      _window->resize(1200, 780);
    }
    return *_window;
  }

  ExclusionsPage& page() {
    if (!_page) {
      _page = new ExclusionsPage(&window(), procFolder());
      window().add(_page);
      window().show();
      window().activateWindow();
      settle();
    }
    return *_page;
  }

  // A process of the proc folder: its status with the real user id and, unless none, its
  // executable link.
  void process(int pid, unsigned int uid, const std::optional<QString>& exe) {
    const QString folder = procFolder() + QLatin1Char('/') + QString::number(pid);
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile status(folder + QStringLiteral("/status"));
    ASSERT_TRUE(status.open(QIODevice::WriteOnly));
    status.write(QStringLiteral(
                     "Name:\tx\nUmask:\t0002\nState:\tS (sleeping)\nUid:\t%1\t%1\t%1\t%1\nGid:\t0\t0\t0\t0\n")
                     .arg(uid)
                     .toUtf8());
    status.close();
    if (exe) {
      ASSERT_TRUE(QFile::link(*exe, folder + QStringLiteral("/exe")));
    }
  }

  PopupMenu* popup() const { return _window ? PopupMenu::openIn(_window.get()) : nullptr; }
  // The dialog frame open now, not one fading out.
  DesktopOverlay* overlay() const {
    if (!_window) return nullptr;
    for (DesktopOverlay* each : _window->findChildren<DesktopOverlay*>())
      if (!each->isClosing()) return each;
    return nullptr;
  }

  // After a control changed the store: the page was drawn again, the old widgets are gone and a
  // closed dialog has faded out.
  void flush() {
    advance(std::chrono::milliseconds(250));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  std::unique_ptr<TestWindow> _window;
  QPointer<ExclusionsPage> _page;
};

}  // namespace zelmor::testing
