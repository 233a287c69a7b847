#pragma once

#include <QApplication>
#include <QEnterEvent>
#include <QTest>
#include <QVBoxLayout>
#include <map>
#include <memory>

#include "core/config/region.h"
#include "core/servers/latency_probe.h"
#include "core/servers/server_choice.h"
#include "core/servers/server_shortlist.h"
#include "core/vpn/protocol_settings.h"
#include "tests/core/vpn/connection_fixture.h"
#include "tests/ui/shown_texts.h"
#include "ui/desktop/desktop_nav.h"
#include "ui/desktop/desktop_scope.h"
#include "ui/desktop/desktop_services.h"
#include "ui/desktop/home/home_page.h"
#include "ui/desktop/live_exit.h"
#include "ui/desktop/live_traffic.h"
#include "ui/desktop/system/desktop_window.h"
#include "ui/desktop/tray_flyout.h"

namespace zelmor::testing {

// The home page and the tray flyout on the real controller over the fake tunnel service, the
// fake latency probes and virtual time; each view is made on demand and shown offscreen.
class HomeFixture : public ConnectionFixture {
protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    LiveExit::resetForTesting();
    ServerShortlist::resetForTesting();
    ServerShortlist::load();
    ServerChoice::resetForTesting();
    ServerChoice::load();
    DesktopNav::resetForTesting();
    DesktopWindow::instance().resetForTesting();
  }

  void TearDown() override {
    _page.reset();
    _flyout.reset();
    if (_services) _services->dispose();
    _services.reset();
    if (_traffic) _traffic->dispose();
    _traffic.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DesktopWindow::instance().resetForTesting();
    delete _window;
    LiveExit::resetForTesting();
    Region::setHomeInfo(std::nullopt);
    DesktopNav::resetForTesting();
    ConnectionFixture::TearDown();
  }

  LiveTraffic& traffic() {
    if (!_traffic) _traffic = std::make_unique<LiveTraffic>(controller());
    return *_traffic;
  }

  DesktopServices& services() {
    if (!_services) _services = std::make_unique<DesktopServices>(controller(), DesktopWindow::instance());
    return *_services;
  }

  HomePage& page(QSize size = QSize(1200, 780)) {
    if (!_page) {
      _page = std::make_unique<QWidget>();
      _homePage = new HomePage(controller(), traffic(), &services());
      showInWindow(*_page, _homePage, size);
      settle();
    }
    return *_homePage;
  }

  TrayFlyout& flyout() {
    if (!_flyout) {
      _flyout = std::make_unique<QWidget>();
      _trayFlyout = new TrayFlyout(controller(), traffic());
      showInWindow(*_flyout, _trayFlyout, QSize(360, 452));
      settle();
    }
    return *_trayFlyout;
  }

  // Shows the view in a window of its own, with no size limits: the offscreen platform has nothing
  // to pass them to.
  void showInWindow(QWidget& window, QWidget* view, QSize size) {
    // The root's scope: the views toggle through the desktop services.
    new DesktopScope(&window, controller(), &services(), traffic());
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(view);
    window.resize(size);
    window.show();
  }

  // Time moves with the views hidden: a shown globe and mascot paint each of its frames.
  bool runUntil(const std::function<bool()>& done, Clock::Duration limit = std::chrono::minutes(10)) {
    const Hidden hidden(*this);
    return ConnectionFixture::runUntil(done, limit);
  }
  void advance(Clock::Duration duration) {
    const Hidden hidden(*this);
    ConnectionFixture::advance(duration);
  }
  void connectToEnd(ServerPtr from = nullptr, QString source = QStringLiteral("button")) {
    TaskProbe<> run(controller().connect(std::move(from), std::move(source)));
    ASSERT_TRUE(runUntil([&] { return run.done(); }));
    ASSERT_FALSE(run.failed());
  }

  // Every listed host answers its probe after the given time; the others refuse.
  void measure(const std::map<QString, std::chrono::milliseconds>& pings) {
    for (const auto& [host, ping] : pings)
      _tcp->script(host, {FakeTcpConnector::connectsAfter(ping), FakeTcpConnector::connectsAfter(ping)});
    TaskProbe<> probe(LatencyProbe::measure(ServerCatalog::servers()));
    ASSERT_TRUE(runUntil([&] { return probe.done(); }));
  }

  // Runs what a click started until the controller is idle again.
  void finish() {
    ASSERT_TRUE(runUntil([&] { return !controller().busy(); }));
  }

  static int runsFrom(const QString& source) {
    return static_cast<int>(connectLines().filter(QStringLiteral("▶ RUN source=") + source + u' ').size());
  }

  static void hover(QWidget* widget) {
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QApplication::sendEvent(widget, &enter);
  }

  // The window controller over a window of its own, as the root has it.
  DesktopWindow& desktop() {
    if (!_window) {
      _window = new QWidget;
      DesktopWindow::instance().trayAvailable = [] { return true; };
      DesktopWindow::instance().workArea = [] { return QRect(0, 0, 1920, 1040); };
      DesktopWindow::instance().init(_window, false, false);
    }
    return DesktopWindow::instance();
  }

  // Hides the shown view windows while it lives.
  class Hidden {
  public:
    explicit Hidden(HomeFixture& fixture) {
      for (QWidget* window : {fixture._page.get(), fixture._flyout.get()}) {
        if (window && window->isVisible()) {
          window->hide();
          _windows.push_back(window);
        }
      }
    }
    ~Hidden() {
      for (QWidget* window : _windows)
        window->show();
    }
    Hidden(const Hidden&) = delete;
    Hidden& operator=(const Hidden&) = delete;

  private:
    std::vector<QWidget*> _windows;
  };

  std::unique_ptr<LiveTraffic> _traffic;
  std::unique_ptr<DesktopServices> _services;
  std::unique_ptr<QWidget> _page;
  HomePage* _homePage = nullptr;
  std::unique_ptr<QWidget> _flyout;
  TrayFlyout* _trayFlyout = nullptr;
  QPointer<QWidget> _window;
};

}  // namespace zelmor::testing
