#pragma once

#include <QApplication>
#include <QTest>
#include <memory>

#include "core/config/region.h"
#include "core/device/device_identity.h"
#include "core/servers/latency_probe.h"
#include "core/servers/server_choice.h"
#include "core/servers/server_shortlist.h"
#include "l10n/l10n.h"
#include "l10n/strings.h"
#include "tests/core/vpn/connection_fixture.h"
#include "tests/support/task_probe.h"
#include "tests/ui/test_window.h"
#include "ui/desktop/desktop_scope.h"
#include "ui/desktop/dialogs/desktop_overlay.h"
#include "ui/desktop/live_exit.h"
#include "ui/desktop/live_traffic.h"
#include "ui/fonts.h"

namespace zelmor::testing {

// A window whose root carries the desktop scope over a real controller, the fake tunnel service
// and virtual time: where the dialogs and the palette open.
class DialogsFixture : public ConnectionFixture {
protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    Fonts::install();
    QCoro::waitFor(Strings::load(QStringLiteral("en")));
    // A registered device: the address service answers only signed requests.
    _keyring->values[QStringLiteral("device.installId")] =
        QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
    QCoro::waitFor(DeviceIdentity::load());
    _http->script(firstBase, {FakeHttpClient::answer(200, R"({"deviceId":"D-1","secret":"s-1"})")});
    _http->script(firstBase + QStringLiteral("/device"), {FakeHttpClient::answer(500)});
    LiveExit::resetForTesting();
    ServerShortlist::resetForTesting();
    ServerShortlist::load();
    ServerChoice::resetForTesting();
    ServerChoice::load();
    service();
    _window = std::make_unique<TestWindow>();
    _root = new QWidget(_window.get());
    _window->add(_root);
    _traffic = new LiveTraffic(controller(), _root);
    new DesktopScope(_root, controller(), nullptr, *_traffic);
    _window->resize(1200, 780);
    _window->show();
    _window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(_window.get()));
    settle();
  }

  void TearDown() override {
    advance(std::chrono::minutes(1));
    _window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    LiveExit::resetForTesting();
    Region::setHomeInfo(std::nullopt);
    ConnectionFixture::TearDown();
  }

  // Latencies for the listed hosts (ms); other hosts refuse.
  void measure(const std::vector<std::pair<const char*, int>>& pings) {
    for (const auto& [host, ms] : pings)
      _tcp->script(QString::fromLatin1(host),
                   {FakeTcpConnector::connectsAfter(std::chrono::milliseconds(ms))});
    TaskProbe<> probe(LatencyProbe::measure(ServerCatalog::servers()));
    ASSERT_TRUE(runUntil([&] { return probe.done(); }));
  }

  // The view of that type in the open overlay (not one that is fading out).
  template <typename T>
  T* open() const {
    for (T* view : _window->findChildren<T*>()) {
      const DesktopOverlay* holder = DesktopOverlay::of(view);
      if (holder && !holder->isClosing()) return view;
    }
    return nullptr;
  }
  DesktopOverlay* overlay() const {
    for (DesktopOverlay* overlay : _window->findChildren<DesktopOverlay*>())
      if (!overlay->isClosing()) return overlay;
    return nullptr;
  }
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
  }
  void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    // Views replaced by the click go now, as they would at the event loop's next turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  static ConnectionInfo info(const char* ip, std::optional<QString> city = {},
                             std::optional<QString> country = {}, std::optional<QString> isp = {}) {
    ConnectionInfo value;
    value.ip = QString::fromLatin1(ip);
    value.city = std::move(city);
    value.country = std::move(country);
    value.isp = std::move(isp);
    return value;
  }

  std::unique_ptr<TestWindow> _window;
  QWidget* _root = nullptr;
  LiveTraffic* _traffic = nullptr;
};

}  // namespace zelmor::testing
