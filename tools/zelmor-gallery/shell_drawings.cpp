/*
 * Builds one drawing per state name, each with a factory that makes a Stage when called. The Stage
 * fills the shared stores, creates the controller, the sampler and the scope, lets showState put
 * them and the process-wide updater, exit and navigation into the named state, and only then
 * creates the shell. Its destructor resets that process-wide state, so what one picture showed
 * does not carry over into the next.
 */
#include "tools/zelmor-gallery/shell_drawings.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

#include "core/app_info.h"
#include "core/config/region.h"
#include "core/config/remote_config.h"
#include "core/platform/preferences.h"
#include "core/servers/server_catalog.h"
#include "core/update/app_update.h"
#include "core/vpn/connection_controller.h"
#include "l10n/strings.h"
#include "tools/zelmor-gallery/gallery_world.h"
#include "ui/desktop/desktop_nav.h"
#include "ui/desktop/desktop_scope.h"
#include "ui/desktop/live_exit.h"
#include "ui/desktop/live_traffic.h"
#include "ui/desktop/shell/desktop_shell.h"

namespace zelmor::gallery {

namespace {

using Json = nlohmann::ordered_json;

// The stores the shell reads, in a preference file of the gallery's own: six servers and the
// device's own address.
void useWorld() {
  // One path per process, so that galleries running at the same time do not write to each other's
  // file.
  static const QString file = QDir::temp().filePath(
      QStringLiteral("zelmor-gallery-shell-%1.json").arg(QCoreApplication::applicationPid()));
  Preferences::resetForTesting(file);
  if (Strings::code().isEmpty()) QCoro::waitFor(Strings::load(QStringLiteral("en")));
  AppInfo::load(QStringLiteral("2.5.0"), 250);
  // No offer is stored afterwards: the pill states set the updater directly in showState.
  RemoteConfig::resetForTesting();
  const Json list = Json::array({galleryServer("de-1", "Berlin", "DE", withHysteria),
                                 galleryServer("de-2", "Berlin", "DE", withHysteria),
                                 galleryServer("nl-1", "Amsterdam", "NL", withHysteria),
                                 galleryServer("fr-1", "Paris", "FR", withHysteria),
                                 galleryServer("gb-1", "London", "GB", withHysteria),
                                 galleryServer("us-1", "New York", "US", withHysteria)});
  Preferences::setText(QStringLiteral("servers.list"), QString::fromStdString(list.dump()));
  // Reset and load follow the write, so that the catalog is read from the list just stored.
  ServerCatalog::resetForTesting();
  ServerCatalog::load();
  Region::setHomeInfo(
      ConnectionInfo{QStringLiteral("198.51.100.4"), QStringLiteral("Berlin"), {}, {}, {}, {}, {}});
  // Starts without exit details; showState supplies them for the connected states alone.
  LiveExit::setInfo(std::nullopt);
  QFile::remove(file);
}

// Searches by hostname because two of the servers share the city Berlin. Gives null if "de-1" is
// not in the catalog, so useWorld has to run first.
ServerPtr berlin() {
  for (const ServerPtr& server : ServerCatalog::servers())
    if (server->hostname == QStringLiteral("de-1")) return server;
  return nullptr;
}

// The controller, the sampler and the updater in one state, as the shell reads them.
void showState(ConnectionController& controller, LiveTraffic& traffic, const QString& state) {
  // Both are disposed before anything is set, so the values below are given by hand. Updater and
  // navigation are then reset, which makes each state start from the same point whatever was shown
  // before.
  controller.dispose();
  traffic.dispose();
  const ServerPtr server = berlin();
  controller.select(server);
  TunnelStatus status;
  AppUpdate::resetForTesting();
  DesktopNav::resetForTesting();
  if (state == QStringLiteral("connecting")) {
    status.state = TunnelState::connecting;
    // The flag is true only here, where the connection is still being made; the other branches
    // pass false.
    controller.showForTesting(status, true, std::nullopt, server, Transport::vless);
  } else if (state == QStringLiteral("protected") || state == QStringLiteral("servers")) {
    // "servers" shares the connected state with "protected" and differs only in the page opened at
    // the end of the branch. The start time lies 3725 s back, which is 1 h 2 min 5 s.
    status.state = TunnelState::connected;
    status.since = Clock::current().now().addSecs(-3725);
    controller.showForTesting(status, false, std::nullopt, server, Transport::hysteria2);
    LiveExit::setInfo(
        ConnectionInfo{QStringLiteral("203.0.113.9"), QStringLiteral("Berlin"), {}, {}, {}, {}, {}});
    traffic.showForTesting(4'820'000, 312'000);
    if (state == QStringLiteral("servers")) DesktopNav::go(DesktopPage::servers);
  } else if (state == QStringLiteral("blocked")) {
    // The tunnel state keeps its default value; what marks this case is the error together with
    // the failure reason, and no server is passed.
    status.error = QStringLiteral("start");
    controller.showForTesting(status, false, ConnectFailure::unreachable, nullptr, std::nullopt);
  } else {
    // Reached by "ready" and by the three pill states, so the pills are drawn over an idle tunnel.
    controller.showForTesting(status, false, std::nullopt, nullptr, std::nullopt);
  }
  // These tests stand outside the chain above because the updater's state comes on top of the
  // tunnel's. A progress of 0.416 is 41.6 %, which rounds to 42 %.
  if (state == QStringLiteral("pill-downloading"))
    AppUpdate::setStateForTesting(UpdateState::downloading, 0.416);
  if (state == QStringLiteral("pill-ready")) AppUpdate::setStateForTesting(UpdateState::ready, 1);
  if (state == QStringLiteral("pill-installing")) AppUpdate::setStateForTesting(UpdateState::installing, 1);
}

// The desktop root in small: the scope with its controller and sampler, and the shell in it.
class Stage : public QWidget {
public:
  // showState must run after the stores are filled, as it looks up a server, and before the shell
  // is made, so that the shell is built on the final state. The scope gets no services here, only
  // the controller and the sampler.
  explicit Stage(const QString& state) {
    useWorld();
    _controller = std::make_unique<ConnectionController>();
    _traffic = new LiveTraffic(*_controller, this);
    new DesktopScope(this, *_controller, nullptr, *_traffic);
    showState(*_controller, *_traffic, state);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DesktopShell([] {}, this));
    resize(1200, 780);
  }
  // The widgets are deleted by hand because the base class would delete them only after the
  // controller member is gone. Listing direct children only avoids deleting a nested widget twice.
  ~Stage() override {
    // The views go before the controller they follow.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      delete child;
    delete _traffic;
    LiveExit::setInfo(std::nullopt);
    AppUpdate::resetForTesting();
    DesktopNav::resetForTesting();
  }

private:
  std::unique_ptr<ConnectionController> _controller;
  LiveTraffic* _traffic = nullptr;
};

// Each factory captures its state by value, as it runs after the loop is over. The single frame is
// taken at t = 3 and no action follows the build.
QList<Drawing> make(const QStringList& states) {
  QList<Drawing> drawings;
  for (const QString& state : states) {
    drawings.append(Drawing{
        state,
        [state](FrameOptions&) -> std::unique_ptr<QWidget> { return std::make_unique<Stage>(state); },
        {},
        {{state, {{QStringLiteral("t"), QStringLiteral("3")}}}},
    });
  }
  return drawings;
}

}  // namespace

// Built once, on the first call. A name that showState does not know would silently draw the ready
// state, so the two must be kept in step.
const QList<Drawing>& ShellDrawings::all() {
  static const QList<Drawing> drawings =
      make({QStringLiteral("ready"), QStringLiteral("connecting"), QStringLiteral("protected"),
            QStringLiteral("blocked"), QStringLiteral("servers"), QStringLiteral("pill-downloading"),
            QStringLiteral("pill-ready"), QStringLiteral("pill-installing")});
  return drawings;
}

}  // namespace zelmor::gallery
