/*
 * Makes lists of drawings that hold only recipes; a widget exists once a drawing's factory is
 * called. A state name travels from the public lists through make into a Stage, which first
 * rewrites the process-wide stores, then sets a controller and a traffic sampler by hand, and last
 * creates the page over them. Because those stores are shared, building a second Stage changes
 * what the first would read, so two stages cannot hold different states side by side.
 */
#include "tools/zelmor-gallery/settings_drawings.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

#include "core/app_info.h"
#include "core/config/remote_config.h"
#include "core/desktop_settings.h"
#include "core/platform/preferences.h"
#include "core/protection_stats.h"
#include "core/runtime/clock.h"
#include "core/runtime/tasks.h"
#include "core/servers/server_catalog.h"
#include "core/update/app_update.h"
#include "core/vpn/connection_controller.h"
#include "l10n/l10n.h"
#include "l10n/strings.h"
#include "tools/zelmor-gallery/gallery_world.h"
#include "ui/desktop/dashboard_page.h"
#include "ui/desktop/desktop_scope.h"
#include "ui/desktop/desktop_services.h"
#include "ui/desktop/live_traffic.h"
#include "ui/desktop/settings_page.h"
#include "ui/desktop/support/support_field.h"
#include "ui/desktop/support_page.h"
#include "ui/desktop/system/desktop_window.h"
#include "ui/palette.h"

namespace zelmor::gallery {

namespace {

using Json = nlohmann::ordered_json;

// The stores the pages read, in a preference file of the gallery's own: two servers, and for
// `seeded` a protected history with a three-day streak up to yesterday.
void useWorld(bool seeded) {
  // The process id keeps galleries running at the same time apart, while the static keeps one path
  // for all stages of this process.
  static const QString file = QDir::temp().filePath(
      QStringLiteral("zelmor-gallery-pages-%1.json").arg(QCoreApplication::applicationPid()));
  Preferences::resetForTesting(file);
  // A language that is already loaded stays in force. Otherwise this blocks until English is
  // there, since the page's texts are needed as soon as it is built.
  if (Strings::code().isEmpty()) QCoro::waitFor(Strings::load(QStringLiteral("en")));
  // Build 250 is the installed build that the offer in useUpdate is set against.
  AppInfo::load(QStringLiteral("2.5.0"), 250);
  const Json list =
      Json::array({galleryServer("de-1", "Berlin", "DE"), galleryServer("nl-1", "Amsterdam", "NL")});
  Preferences::setText(QStringLiteral("servers.list"), QString::fromStdString(list.dump()));
  // The order is write, reset, load: the reset comes after the list is stored, so that load starts
  // afresh from these two servers. The statistics and the desktop settings below follow the same
  // order.
  ServerCatalog::resetForTesting();
  ServerCatalog::load();
  if (seeded) {
    // Days are counted in local time. Today gets no entry: back runs through 1, 2 and 3, which
    // gives yesterday and the two days before it.
    const QDate today = Clock::current().now().toLocalTime().date();
    Json daily = Json::object();
    for (int back = 1; back <= 3; ++back)
      daily[ProtectionStats::key(today.addDays(-back)).toStdString()] = 5400;
    Preferences::setText(QStringLiteral("stats.daily"), QString::fromStdString(daily.dump()));
    Preferences::setInt(QStringLiteral("stats.sessions"), 9);
    Preferences::setReal(QStringLiteral("stats.totalSeconds"), 40000);
    Preferences::setReal(QStringLiteral("stats.totalBytes"), 2.5e8);
    Preferences::setBool(QStringLiteral("desktop.killSwitch"), true);
  }
  ProtectionStats::resetForTesting();
  ProtectionStats::load();
  DesktopSettings::resetForTesting();
  DesktopSettings::load();
  QFile::remove(file);
}

// An update offer in force, with the updater at `state`; none: no offer.
void useUpdate(std::optional<UpdateState> state) {
  // Without a state the object stays empty but is still stored, so it replaces the offer an
  // earlier stage wrote. With one, the installed build 250 lies between the minimum 200 and the
  // latest 300: an update is on offer, yet not a required one.
  Json config = Json::object();
  if (state)
    config["update"] = Json{{"windows", Json{{"latestBuild", 300},
                                             {"minBuild", 200},
                                             {"latestVersion", "3.0.0"},
                                             {"page", "https://zelmor.example/download"}}}};
  Preferences::setText(QStringLiteral("remoteConfig"), QString::fromStdString(config.dump()));
  RemoteConfig::resetForTesting();
  RemoteConfig::load();
  AppUpdate::resetForTesting();
  AppUpdate::load();
  // Comes last, so that the reset and the load above cannot overwrite the state set by hand. The
  // progress of 0.42 is passed with each state, not just while downloading.
  AppUpdate::setStateForTesting(state.value_or(UpdateState::none), 0.42);
}

enum class PageKind { settings, dashboard, support };

// The window's background and a desktop scope over a controller of its own, holding one page.
class Stage : public QWidget {
public:
  // State names are matched as plain text, and a name that no branch knows raises no error:
  // "default" and "fresh" rely on this to get the plain page. The stores must be filled before the
  // controller and the page are made, because both the server picked here and the page's contents
  // come from them.
  Stage(PageKind kind, const QString& state) {
    useWorld(state == QStringLiteral("seeded"));
    useUpdate(state == QStringLiteral("update-available")     ? std::optional(UpdateState::available)
              : state == QStringLiteral("update-downloading") ? std::optional(UpdateState::downloading)
              : state == QStringLiteral("update-ready")       ? std::optional(UpdateState::ready)
              : state == QStringLiteral("update-failed")      ? std::optional(UpdateState::failed)
                                                              : std::nullopt);
    _controller = std::make_unique<ConnectionController>();
    // The controller and the sampler are disposed before any state is set, and from then on their
    // state is given by hand through select and showForTesting.
    _controller->dispose();
    _traffic = new LiveTraffic(*_controller, this);
    _traffic->dispose();
    // Needs a catalog that is not empty; useWorld has just stored two servers, with Berlin first.
    const ServerPtr berlin = ServerCatalog::servers().front();
    _controller->select(berlin);
    if (state == QStringLiteral("protected")) {
      TunnelStatus status;
      status.state = TunnelState::connected;
      // 3725 s is 1 h 2 min 5 s, so the connection has a running time with hours, minutes and
      // seconds in it.
      status.since = Clock::current().now().addSecs(-3725);
      _controller->showForTesting(status, false, std::nullopt, berlin, Transport::vless);
    }
    _services = std::make_unique<DesktopServices>(*_controller, DesktopWindow::instance());
    new DesktopScope(this, *_controller, _services.get(), *_traffic);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The casts give the three branches one common type, which the conditional operator needs. The
    // page is made after the scope, the controller state and the services it is shown with.
    QWidget* page = kind == PageKind::settings    ? static_cast<QWidget*>(new SettingsPage(this))
                    : kind == PageKind::dashboard ? static_cast<QWidget*>(new DashboardPage(this))
                                                  : static_cast<QWidget*>(new SupportPage(this));
    layout->addWidget(page);
    resize(1200, 780);
    // The cast gives null for the other two pages, which skips the form. "sending" and "failed"
    // get both an address and a message, "sent" only the address, and "default" leaves the form
    // untouched.
    if (auto* support = qobject_cast<SupportPage*>(page)) {
      if (state != QStringLiteral("default")) {
        support->emailField()->setText(QStringLiteral("bar@example.org"));
        if (state != QStringLiteral("sent"))
          support->messageField()->setText(QStringLiteral("The app won't connect at home."));
      }
      // The first argument says whether sending is under way, the second is the text of the
      // outcome: none while it runs, then either the success or the failure text.
      if (state == QStringLiteral("sending")) support->showSendStateForTesting(true, std::nullopt);
      if (state == QStringLiteral("sent"))
        support->showSendStateForTesting(false, L10n::supportSentSubtitle(QStringLiteral("bar@example.org")));
      if (state == QStringLiteral("failed")) support->showSendStateForTesting(false, L10n::supportFailed());
    }
    _page = page;
  }
  // Children must be deleted here, because the base class would do it only after the members, and
  // with them the controller, are gone. Only direct children are listed: deleting one also deletes
  // its descendants, whose pointers would otherwise dangle in the list.
  ~Stage() override {
    // The views go before the controller they follow.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      delete child;
    // The sampler and the services were built on a reference to the controller, so they go while
    // it still exists.
    delete _traffic;
    _services.reset();
    AppUpdate::resetForTesting();
  }

  QWidget* page() const { return _page; }

protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Palette::screen()); }

private:
  std::unique_ptr<ConnectionController> _controller;
  std::unique_ptr<DesktopServices> _services;
  LiveTraffic* _traffic = nullptr;
  QWidget* _page = nullptr;
};

// Turns each state name into a drawing with a single sheet frame, captioned with that name and
// taken at t = 1. The factory captures kind and state by value, since it runs long after this loop
// has ended.
QList<Drawing> make(PageKind kind, const QStringList& states) {
  QList<Drawing> drawings;
  for (const QString& state : states) {
    // Stays empty for every state but "recorder", the one that needs an action on the finished
    // widget.
    std::function<void(QWidget&)> act;
    if (state == QStringLiteral("recorder"))
      act = [](QWidget& stage) {
        // The static cast relies on being handed the very widget this drawing's factory made.
        // Stage has no Q_OBJECT of its own, so qobject_cast could not find it, though it works for
        // the page inside.
        auto* page = qobject_cast<SettingsPage*>(static_cast<Stage&>(stage).page());
        // The recording is started and not waited for, so the picture can show it still in
        // progress.
        if (page) spawn(page->recordHotkey());
      };
    drawings.append(Drawing{
        state,
        [kind, state](FrameOptions&) -> std::unique_ptr<QWidget> {
          return std::make_unique<Stage>(kind, state);
        },
        act,
        {{state, {{QStringLiteral("t"), QStringLiteral("1")}}}},
    });
  }
  return drawings;
}

}  // namespace

// The list is built on the first call and kept, so references to it stay valid until the program
// ends. The names must match those the Stage constructor tests.
const QList<Drawing>& SettingsDrawings::settings() {
  static const QList<Drawing> drawings =
      make(PageKind::settings, {QStringLiteral("default"), QStringLiteral("recorder"),
                                QStringLiteral("update-available"), QStringLiteral("update-downloading"),
                                QStringLiteral("update-ready"), QStringLiteral("update-failed")});
  return drawings;
}

// Only "seeded" stores a history; "protected" shows a live connection over empty statistics.
const QList<Drawing>& SettingsDrawings::dashboard() {
  static const QList<Drawing> drawings = make(
      PageKind::dashboard, {QStringLiteral("fresh"), QStringLiteral("seeded"), QStringLiteral("protected")});
  return drawings;
}

// Each name but "default" also picks a send state in the Stage constructor.
const QList<Drawing>& SettingsDrawings::support() {
  static const QList<Drawing> drawings =
      make(PageKind::support, {QStringLiteral("default"), QStringLiteral("sending"), QStringLiteral("sent"),
                               QStringLiteral("failed")});
  return drawings;
}

}  // namespace zelmor::gallery
