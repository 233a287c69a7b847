/*
 * Builds the gallery drawings of the home page and the tray flyout from the real views, with
 * stores and a connection controller set by hand. A drawing's factory makes a Stage, which fills
 * the stores through useWorld(), makes the controller, puts it in the named state through
 * showState() and lays the view over it. The state's name travels the whole way as plain text: it
 * names the drawing, captions its frame, and picks both the server list and the controller's
 * status. The stores are reached through static calls and outlive a Stage, so each Stage sets them
 * again before it makes its controller.
 */
#include "tools/zelmor-gallery/home_drawings.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

#include "core/config/region.h"
#include "core/platform/preferences.h"
#include "core/runtime/clock.h"
#include "core/servers/server_catalog.h"
#include "core/vpn/connection_controller.h"
#include "l10n/strings.h"
#include "tools/zelmor-gallery/gallery_world.h"
#include "ui/desktop/desktop_services.h"
#include "ui/desktop/home/home_page.h"
#include "ui/desktop/live_exit.h"
#include "ui/desktop/live_traffic.h"
#include "ui/desktop/system/desktop_window.h"
#include "ui/desktop/tray_flyout.h"
#include "ui/palette.h"

namespace zelmor::gallery {

namespace {

using Json = nlohmann::ordered_json;

// The stores the views read, in a preference file of the gallery's own: a list of six servers
// (none for `empty`), measured, with Amsterdam a favourite and Toronto a recent city.
void useWorld(bool empty) {
  // Made once per run. The process id in the name keeps two galleries that run at the same time
  // off each other's file.
  static const QString file = QDir::temp().filePath(
      QStringLiteral("zelmor-gallery-home-%1.json").arg(QCoreApplication::applicationPid()));
  // Comes before the writes below, which must land in the gallery's own file.
  Preferences::resetForTesting(file);
  // Blocks until the English texts are loaded, as the views made next need them. A language loaded
  // earlier is kept.
  if (Strings::code().isEmpty()) QCoro::waitFor(Strings::load(QStringLiteral("en")));
  Json list = Json::array();
  // For `empty` the list stays an empty array, so an empty list is stored over whatever was there.
  if (!empty) {
    list = Json::array({galleryServer("de-1", "Berlin", "DE", withHysteria),
                        galleryServer("de-2", "Berlin", "DE", withHysteria),
                        galleryServer("nl-1", "Amsterdam", "NL", withHysteria),
                        galleryServer("ca-1", "Toronto", "CA", withHysteria),
                        galleryServer("gb-1", "London", "GB", withHysteria),
                        galleryServer("us-1", "New York", "US", withHysteria)});
  }
  Preferences::setText(QStringLiteral("servers.list"), QString::fromStdString(list.dump()));
  Preferences::setTextList(QStringLiteral("servers.favorites"), {QStringLiteral("Amsterdam")});
  Preferences::setTextList(QStringLiteral("servers.recents"), {QStringLiteral("Toronto")});
  Preferences::setText(QStringLiteral("servers.choice"), QStringLiteral("city"));
  // The figures are matched to servers by hostname, which is why the two Berlin servers can differ
  // (38 and 41). The call follows the writes above, so that the list is in place by then.
  loadServers({{QStringLiteral("de-1"), 38},
               {QStringLiteral("de-2"), 41},
               {QStringLiteral("nl-1"), 24},
               {QStringLiteral("ca-1"), 57},
               {QStringLiteral("gb-1"), 131},
               {QStringLiteral("us-1"), 262}});
  Region::setHomeInfo(
      ConnectionInfo{QStringLiteral("198.51.100.4"), QStringLiteral("Berlin"), {}, {}, {}, {}, {}});
  // A Stage in the connected state sets an exit; clearing it here lets the next one start without.
  LiveExit::setInfo(std::nullopt);
  QFile::remove(file);
}

// Looks the server up by hostname, as two servers share the city Berlin. Returns null when the
// catalog has no such server, which is the case for `no-servers`.
ServerPtr berlin() {
  for (const ServerPtr& server : ServerCatalog::servers())
    if (server->hostname == QStringLiteral("de-1")) return server;
  return nullptr;
}

// The controller in one state, as the views read it, with no tunnel service behind it.
void showState(ConnectionController& controller, const QString& state) {
  // The status is put in last, after dispose() and select(), so that neither of them runs after
  // the state to be drawn is set.
  controller.dispose();
  const ServerPtr server = berlin();
  controller.select(server);
  TunnelStatus status;
  // The status starts out at its defaults and each branch changes only what its state needs. A
  // name that matches no branch, such as idle or no-servers, ends in the last one with the status
  // untouched; so does a misspelt name.
  if (state == QStringLiteral("connecting")) {
    status.state = TunnelState::connecting;
    controller.showForTesting(status, true, std::nullopt, server, Transport::vless);
  } else if (state == QStringLiteral("connected")) {
    status.state = TunnelState::connected;
    // 3725 s is 1 h 2 min 5 s, so the session's length has hours, minutes and seconds to show.
    status.since = Clock::current().now().addSecs(-3725);
    controller.showForTesting(status, false, std::nullopt, server, Transport::hysteria2);
    // Only this state has an exit. Its address differs from the home address set in useWorld(), so
    // the two can be told apart in the picture.
    LiveExit::setInfo(
        ConnectionInfo{QStringLiteral("203.0.113.9"), QStringLiteral("Berlin"), {}, {}, {}, {}, {}});
  } else if (state == QStringLiteral("disconnecting")) {
    status.state = TunnelState::disconnecting;
    controller.showForTesting(status, false, std::nullopt, server, Transport::vless);
  } else if (state == QStringLiteral("failed")) {
    // The three failures leave status.state alone and pass no server. `failed` and `blocked` share
    // the error text "start" and differ only in the ConnectFailure.
    status.error = QStringLiteral("start");
    controller.showForTesting(status, false, ConnectFailure::offline, nullptr, std::nullopt);
  } else if (state == QStringLiteral("service-down")) {
    status.error = QStringLiteral("service");
    controller.showForTesting(status, false, ConnectFailure::permissionDenied, nullptr, std::nullopt);
  } else if (state == QStringLiteral("blocked")) {
    status.error = QStringLiteral("start");
    controller.showForTesting(status, false, ConnectFailure::unreachable, nullptr, std::nullopt);
  } else {
    controller.showForTesting(status, false, std::nullopt, nullptr, std::nullopt);
  }
}

// The window's background behind a view that owns its controller and sampler.
class Stage : public QWidget {
public:
  // The order matters: the stores before the controller, the controller before the sampler and the
  // services that refer to it, and the state before the view that reads it.
  Stage(const QString& state, bool flyout) {
    useWorld(state == QStringLiteral("no-servers"));
    _controller = std::make_unique<ConnectionController>();
    _traffic = new LiveTraffic(*_controller, this);
    _traffic->dispose();
    // Made, not started: the failed card's export link needs them.
    _services = std::make_unique<DesktopServices>(*_controller, DesktopWindow::instance());
    showState(*_controller, state);
    auto* layout = new QVBoxLayout(this);
    if (flyout) {
      layout->setContentsMargins(0, 0, 0, 0);
      layout->addWidget(new TrayFlyout(*_controller, *_traffic));
      resize(360, 452);
    } else {
      // The page has room around it and gets its background from paintEvent(); the flyout fills
      // its stage to the edges.
      layout->setContentsMargins(24, 18, 24, 24);
      layout->addWidget(new HomePage(*_controller, *_traffic, _services.get()));
      resize(1200, 780);
      _fill = true;
    }
  }
  // Members are destroyed before the QWidget base deletes its children, so without this the view
  // and the sampler would outlive the controller they refer to. Deleting a child by hand also
  // takes it off the parent's list, so it is not deleted twice.
  ~Stage() override {
    // The views go before the controller they follow.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      delete child;
    delete _traffic;
    _services.reset();
    LiveExit::setInfo(std::nullopt);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    if (_fill) QPainter(this).fillRect(rect(), Palette::screen());
  }

private:
  // Declared before the services, and so destroyed after them.
  std::unique_ptr<ConnectionController> _controller;
  std::unique_ptr<DesktopServices> _services;
  // A child of this widget, but deleted by hand in the destructor, while the controller still
  // exists.
  LiveTraffic* _traffic = nullptr;
  bool _fill = false;
};

// Makes one drawing per state, with a single frame at t=3. The factory runs after this loop has
// ended, so it captures the state by value.
QList<Drawing> make(const QStringList& states, bool flyout) {
  QList<Drawing> drawings;
  for (const QString& state : states) {
    drawings.append(Drawing{
        state,
        [state, flyout](FrameOptions&) -> std::unique_ptr<QWidget> {
          return std::make_unique<Stage>(state, flyout);
        },
        {},
        {{state, {{QStringLiteral("t"), QStringLiteral("3")}}}},
    });
  }
  return drawings;
}

}  // namespace

// Built on the first call and kept for the rest of the run, so the reference stays valid. The
// names must match those compared in showState() and in Stage.
const QList<Drawing>& HomeDrawings::page() {
  static const QList<Drawing> drawings =
      make({QStringLiteral("idle"), QStringLiteral("connecting"), QStringLiteral("connected"),
            QStringLiteral("disconnecting"), QStringLiteral("failed"), QStringLiteral("service-down"),
            QStringLiteral("no-servers"), QStringLiteral("blocked")},
           false);
  return drawings;
}

// The flyout has no failure drawings, only the three states listed here.
const QList<Drawing>& HomeDrawings::flyout() {
  static const QList<Drawing> drawings =
      make({QStringLiteral("idle"), QStringLiteral("connecting"), QStringLiteral("connected")}, true);
  return drawings;
}

}  // namespace zelmor::gallery
