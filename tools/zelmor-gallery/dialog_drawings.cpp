/*
 * Draws the desktop dialogs and the command palette over a home page filled with fixed data. Each
 * public list is a table of shots that make() turns into drawings: one function builds a Stage,
 * the other opens the dialog on it once it is shown. A Stage first runs useWorld, which fills
 * process-wide stores (preferences, remote config, keys, servers, latencies, exit information),
 * and only then builds the controller and the page that depend on them. Because those stores are
 * shared, a second Stage made while one is alive would replace its data.
 */
#include "tools/zelmor-gallery/dialog_drawings.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <map>
#include <nlohmann/json.hpp>

#include "core/config/region.h"
#include "core/config/remote_config.h"
#include "core/device/awg_identity.h"
#include "core/device/secure_store.h"
#include "core/platform/preferences.h"
#include "core/runtime/clock.h"
#include "core/runtime/tasks.h"
#include "core/servers/server_catalog.h"
#include "core/vpn/connection_controller.h"
#include "core/vpn/protocol_settings.h"
#include "l10n/strings.h"
#include "tools/zelmor-gallery/gallery_world.h"
#include "ui/desktop/command_palette.h"
#include "ui/desktop/desktop_scope.h"
#include "ui/desktop/dialogs/close_choice.h"
#include "ui/desktop/dialogs/double_vpn.h"
#include "ui/desktop/dialogs/ip_check.h"
#include "ui/desktop/home/home_page.h"
#include "ui/desktop/live_exit.h"
#include "ui/desktop/live_traffic.h"
#include "ui/palette.h"

namespace zelmor::gallery {

namespace {

using Json = nlohmann::ordered_json;

// The device's ghost keys, held in memory instead of the keyring.
class MemoryKeys : public SecureBackend {
public:
  // Answers at once with a fixed JSON identity under "device.awg", so ghost drawings come out the
  // same on every run; another key is reported as not found.
  QCoro::Task<SecureBackendRead> read(QString key) override {
    if (key != QStringLiteral("device.awg")) co_return SecureBackendRead::notFound();
    co_return SecureBackendRead::found(QString::fromStdString(Json{
        {"privateKey", QByteArray(32, '\x11').toBase64().toStdString()},
        {"presharedKey", QByteArray(32, '\x22').toBase64().toStdString()},
        {"address", "10.66.0.2/32"}}.dump()));
  }
  // Writing and removing report no error but keep nothing, so read() goes on returning the same
  // identity.
  QCoro::Task<std::optional<SecureBackendError>> write(QString, QString) override { co_return std::nullopt; }
  QCoro::Task<std::optional<SecureBackendError>> remove(QString) override { co_return std::nullopt; }
};

// Searches the loaded catalog, so it gives null before loadServers has run or for a host that is
// not listed. Stage selects "de-1" through it, so that host must stay in the list of useWorld.
ServerPtr byHost(const char* host) {
  for (const ServerPtr& server : ServerCatalog::servers())
    if (server->hostname == QLatin1String(host)) return server;
  return nullptr;
}

// The stores the views read, in a preference file of the gallery's own: six measured servers, the
// device's own connection known, and for `ghost` the ghost mode chosen and available.
void useWorld(bool ghost, bool doubleHop) {
  // Built once per process and reused by each later Stage; the process id keeps two galleries
  // running side by side from sharing a file.
  static const QString file = QDir::temp().filePath(
      QStringLiteral("zelmor-gallery-dialogs-%1.json").arg(QCoreApplication::applicationPid()));
  // Comes before the setText calls below, so that they write to the gallery's file and not to the
  // preferences in use until then.
  Preferences::resetForTesting(file);
  if (Strings::code().isEmpty()) QCoro::waitFor(Strings::load(QStringLiteral("en")));
  const Json list = Json::array(
      {galleryServer("de-1", "Berlin", "DE", withAwg), galleryServer("nl-1", "Amsterdam", "NL", withAwg),
       galleryServer("fr-1", "Paris", "FR", withAwg), galleryServer("se-1", "Stockholm", "SE", withAwg),
       galleryServer("gb-1", "London", "GB", withAwg), galleryServer("us-1", "New York", "US", withAwg)});
  // Has to be stored before loadServers, which loads the catalog from the preferences.
  Preferences::setText(QStringLiteral("servers.list"), QString::fromStdString(list.dump()));
  // With ghost set, the stored text is {"flags":{"awg":true}}; it must be in place before
  // RemoteConfig::load.
  Preferences::setText(QStringLiteral("remoteConfig"),
                       QString::fromStdString(Json{{"flags", {{"awg", ghost}}}}.dump()));
  RemoteConfig::resetForTesting();
  RemoteConfig::load();
  // The backend is swapped before the identity is reset and loaded, so the load reads the keys in
  // memory. Without ghost the identity is reset and not loaded, which keeps one drawing's keys out
  // of the next.
  SecureStore::setBackendForTesting(ghost ? std::make_shared<MemoryKeys>() : nullptr);
  AwgIdentity::resetForTesting();
  if (ghost) QCoro::waitFor(AwgIdentity::load());
  ProtocolSettings::setMode(ghost ? ConnectionMode::ghost : ConnectionMode::automatic);
  ProtocolSettings::setDoubleHop(doubleHop);
  ProtocolSettings::setEntryLocation(QStringLiteral("Amsterdam"));
  // The hosts match the six in the list above; a server added there without a time here would be
  // measured as not answering.
  loadServers({{QStringLiteral("de-1"), 38},
               {QStringLiteral("nl-1"), 24},
               {QStringLiteral("fr-1"), 57},
               {QStringLiteral("se-1"), 71},
               {QStringLiteral("gb-1"), 131},
               {QStringLiteral("us-1"), 262}});
  Region::setHomeInfo(ConnectionInfo{QStringLiteral("198.51.100.4"),
                                     QStringLiteral("Leipzig"),
                                     QStringLiteral("Germany"),
                                     QStringLiteral("DE"),
                                     QStringLiteral("Kabel Nord"),
                                     {},
                                     {}});
  LiveExit::setInfo(std::nullopt);
  QFile::remove(file);
}

// The home page with the desktop scope above it, over which a dialog opens once shown.
class Stage : public QWidget {
public:
  // The world is set up first because the server lookup needs the loaded catalog and the page is
  // built from the stores. The tunnel state is put in by showForTesting, before the home page is
  // made.
  Stage(bool connected, bool ghost, bool doubleHop) {
    useWorld(ghost, doubleHop);
    _controller = std::make_unique<ConnectionController>();
    _traffic = new LiveTraffic(*_controller, this);
    _traffic->dispose();
    new DesktopScope(this, *_controller, nullptr, *_traffic);
    _controller->dispose();
    const ServerPtr berlin = byHost("de-1");
    _controller->select(berlin);
    TunnelStatus status;
    if (connected) {
      status.state = TunnelState::connected;
      // 3725 s back from the current clock is a connection that has lasted 1 h 2 min 5 s when the
      // stage is made.
      status.since = Clock::current().now().addSecs(-3725);
      _controller->showForTesting(status, false, std::nullopt, berlin, Transport::vless);
      LiveExit::setInfo(ConnectionInfo{QStringLiteral("203.0.113.9"),
                                       QStringLiteral("Berlin"),
                                       QStringLiteral("Germany"),
                                       QStringLiteral("DE"),
                                       {},
                                       {},
                                       {}});
    } else {
      _controller->showForTesting(status, false, std::nullopt, nullptr, std::nullopt);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 24);
    layout->addWidget(new HomePage(*_controller, *_traffic));
    // An explicit resize sets Qt::WA_Resized, which makes the renderer keep 1200 × 780 instead of
    // asking the layout for a size.
    resize(1200, 780);
  }
  // Child widgets and the traffic object were given references to the controller. Left to
  // QWidget's destructor they would be deleted after the _controller member is already gone, so
  // they are deleted here first. The shared stores are then cleared for the next drawing.
  ~Stage() override {
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      delete child;
    delete _traffic;
    LiveExit::setInfo(std::nullopt);
    SecureStore::setBackendForTesting(nullptr);
    AwgIdentity::resetForTesting();
  }

  ConnectionController& controller() { return *_controller; }

protected:
  // The renderer paints children on a transparent canvas without a window background, so the stage
  // fills its own.
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Palette::screen()); }

private:
  std::unique_ptr<ConnectionController> _controller;
  LiveTraffic* _traffic = nullptr;
};

// One row of a drawing table: the world to build, and what to open over it.
struct Shot {
  const char* name;
  bool connected;
  bool ghost;
  bool doubleHop;
  std::function<void(Stage&)> open;
};

// The lambdas capture each shot by value, since the vector is a temporary of the caller while the
// drawings live in static lists. The cast to Stage holds because the renderer passes act the very
// widget that make returned.
QList<Drawing> make(const std::vector<Shot>& shots) {
  QList<Drawing> drawings;
  for (const Shot& shot : shots) {
    drawings.append(Drawing{
        QLatin1String(shot.name),
        [shot](FrameOptions&) -> std::unique_ptr<QWidget> {
          return std::make_unique<Stage>(shot.connected, shot.ghost, shot.doubleHop);
        },
        [shot](QWidget& view) { shot.open(static_cast<Stage&>(view)); },
        {{QLatin1String(shot.name), {{QStringLiteral("t"), QStringLiteral("3")}}}},
    });
  }
  return drawings;
}

// By the time act runs, the stage sits inside the renderer's canvas, so window() is that canvas
// and the search covers all of it. The field is looked up right after spawn returns; if it is not
// there yet, the query is not entered.
void openPalette(Stage& stage, const QString& query) {
  spawn(showCommandPalette(&stage));
  if (auto* field = stage.window()->findChild<QLineEdit*>(QStringLiteral("query"))) field->setText(query);
}

}  // namespace

const QList<Drawing>& DialogDrawings::dialogs() {
  static const QList<Drawing> drawings = make({
      {"close", false, false, false,
       [](Stage& stage) {
         // The coroutine lambda takes the widget as a parameter, not a capture: parameters are
         // copied into the coroutine frame, while captures would die with the temporary lambda at
         // the first suspension. Awaiting inside also drops the answer, leaving a plain Task<> to
         // spawn.
         spawn([](QWidget* at) -> QCoro::Task<> { co_await askCloseChoice(at); }(&stage));
       }},
      {"double-vpn-off", false, false, false,
       [](Stage& stage) { spawn(showDoubleVpn(&stage, stage.controller())); }},
      {"double-vpn-on", true, false, true,
       [](Stage& stage) { spawn(showDoubleVpn(&stage, stage.controller())); }},
      {"double-vpn-ghost", false, true, true,
       [](Stage& stage) { spawn(showDoubleVpn(&stage, stage.controller())); }},
      {"ip-check-protected", true, false, false,
       [](Stage& stage) { spawn(showIpCheck(&stage, stage.controller())); }},
      {"ip-check-exposed", false, false, false,
       [](Stage& stage) { spawn(showIpCheck(&stage, stage.controller())); }},
  });
  return drawings;
}

// The query is matched against the six servers of useWorld, so "amsterdam" fits nl-1 alone by its
// location.
const QList<Drawing>& DialogDrawings::palette() {
  static const QList<Drawing> drawings = make({
      {"all", false, false, false, [](Stage& stage) { openPalette(stage, {}); }},
      {"one-server", false, false, false,
       [](Stage& stage) { openPalette(stage, QStringLiteral("amsterdam")); }},
      {"nothing", false, false, false, [](Stage& stage) { openPalette(stage, QStringLiteral("qqq")); }},
  });
  return drawings;
}

}  // namespace zelmor::gallery
