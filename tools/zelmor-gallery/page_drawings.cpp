/*
 * Shows the servers and exclusions pages in fixed states, filled with sample data. A factory first
 * resets and fills the process-wide stores, then builds a Stage and puts the page on it, because
 * the page is made from what the stores hold at that moment. For menus and dialogs, a second
 * function acts on the finished view. As the stores are shared, a view starts from its own reset
 * and does not rely on what was drawn before it.
 */
#include "tools/zelmor-gallery/page_drawings.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

#include "core/platform/preferences.h"
#include "core/runtime/clock.h"
#include "core/runtime/tasks.h"
#include "core/servers/server_catalog.h"
#include "core/split/split_tunneling.h"
#include "core/vpn/connection_controller.h"
#include "l10n/strings.h"
#include "tools/zelmor-gallery/gallery_world.h"
#include "ui/desktop/desktop_nav.h"
#include "ui/desktop/desktop_scope.h"
#include "ui/desktop/exclusions/add_app_dialog.h"
#include "ui/desktop/exclusions/add_site_dialog.h"
#include "ui/desktop/exclusions_page.h"
#include "ui/desktop/live_traffic.h"
#include "ui/desktop/servers/server_table_row.h"
#include "ui/desktop/servers_page.h"
#include "ui/palette.h"

namespace zelmor::gallery {

namespace {

using Json = nlohmann::ordered_json;

// A preference file of the gallery's own, removed once the stores have read it.
QString preferenceFile() {
  // The process id keeps two galleries running at once from using the same file. Within one run
  // the path stays the same, so the later remove finds the file that the reset named.
  return QDir::temp().filePath(
      QStringLiteral("zelmor-gallery-pages-%1.json").arg(QCoreApplication::applicationPid()));
}

void useStrings() {
  // An empty code means no language is loaded yet. Later calls return at once, and the first one
  // blocks until the English texts are there.
  if (Strings::code().isEmpty()) QCoro::waitFor(Strings::load(QStringLiteral("en")));
}

// Eight servers over the regions, measured but two, Amsterdam a favourite unless `noFavorites`.
void useServers(bool noFavorites) {
  // The order matters: the reset points the preferences at the gallery's file, the list and
  // favourites are written next, and only then are the servers loaded. The file is removed last.
  Preferences::resetForTesting(preferenceFile());
  useStrings();
  const Json list = Json::array({galleryServer("de-1", "Berlin", "DE", withHysteria | withAwg, 42),
                                 galleryServer("nl-1", "Amsterdam", "NL", withHysteria, 67),
                                 galleryServer("fr-1", "Paris", "FR", withHysteria | withAwg, 85),
                                 galleryServer("gb-1", "London", "GB", withHysteria, 12),
                                 galleryServer("us-1", "New York", "US", withHysteria | withAwg),
                                 galleryServer("sg-1", "Singapore", "SG", withHysteria, 30),
                                 galleryServer("br-1", "São Paulo", "BR", withHysteria, 55),
                                 galleryServer("za-1", "Johannesburg", "ZA", withHysteria)});
  Preferences::setText(QStringLiteral("servers.list"), QString::fromStdString(list.dump()));
  // The favourite is stored by city name, not by the "nl-1" used elsewhere, so it must match the
  // city in the list above.
  Preferences::setTextList(QStringLiteral("servers.favorites"),
                           noFavorites ? QStringList{} : QStringList{QStringLiteral("Amsterdam")});
  // br-1 and za-1 have no entry, which makes them the two unmeasured servers.
  loadServers({{QStringLiteral("de-1"), 38},
               {QStringLiteral("nl-1"), 24},
               {QStringLiteral("fr-1"), 57},
               {QStringLiteral("gb-1"), 131},
               {QStringLiteral("us-1"), 262},
               {QStringLiteral("sg-1"), 188}});
  DesktopNav::resetForTesting();
  QFile::remove(preferenceFile());
}

// Call it after useServers(), with a host from that list. The callers pass the result on without
// checking for nullptr.
ServerPtr byHost(const char* host) {
  for (const ServerPtr& server : ServerCatalog::servers())
    if (server->hostname == QLatin1String(host)) return server;
  return nullptr;
}

// The root a desktop page stands under: the screen colour and the scope with a controller and a
// sampler of its own.
class Stage : public QWidget {
public:
  Stage() {
    _controller = std::make_unique<ConnectionController>();
    _controller->dispose();
    // The sampler takes a reference to the controller, so the controller has to be made first.
    _traffic = new LiveTraffic(*_controller, this);
    _traffic->dispose();
    new DesktopScope(this, *_controller, nullptr, *_traffic);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    resize(1200, 780);
  }
  // Without this body, the controller member would be destroyed before the QWidget base deletes
  // the child widgets. Only direct children are collected, since deleting each one takes its own
  // descendants along and a nested widget must not be deleted twice.
  ~Stage() override {
    // The views go before the controller they follow.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      delete child;
    // The loop gathers widgets only, so the sampler is deleted here, after the views and still
    // before the controller.
    delete _traffic;
  }

  ConnectionController& controller() { return *_controller; }
  // Hides QWidget::show() for calls made through a Stage. Adding the page to the layout also makes
  // it a child of the stage, so the destructor finds it.
  void show(QWidget* page) { layout()->addWidget(page); }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), Palette::pick(0xFFEFF0F5, 0xFF0B0E1A));
  }

private:
  std::unique_ptr<ConnectionController> _controller;
  LiveTraffic* _traffic = nullptr;
};

std::unique_ptr<QWidget> serversStage(const QString& state) {
  useServers(state == QStringLiteral("favorites-empty"));
  auto stage = std::make_unique<Stage>();
  if (state == QStringLiteral("connected")) {
    TunnelStatus status;
    status.state = TunnelState::connected;
    // Puts the start 600 seconds before the clock's present time, a connection ten minutes old. It
    // uses the same clock as the rest of the app code, not the system time directly.
    status.since = Clock::current().now().addSecs(-600);
    stage->controller().showForTesting(status, false, std::nullopt, byHost("nl-1"), Transport::vless);
  } else {
    stage->controller().select(byHost("de-1"));
  }
  auto* page = new ServersPage(stage.get());
  stage->show(page);
  // useServers() stored no favourites for this state, so the filter leaves the list empty.
  if (state == QStringLiteral("favorites-empty")) page->setFilter(ServerFilter::favorites);
  return stage;
}

// The split store over the shipped presets, as a user who set it up left it.
void useSplit(bool enabled) {
  Preferences::resetForTesting(preferenceFile());
  useStrings();
  SplitTunneling::resetForTesting();
  // Blocks until the load is finished, so the entries below are added to a loaded store.
  QCoro::waitFor(SplitTunneling::load());
  SplitTunneling::addApp(ExcludedApp{QStringLiteral("firefox"), QStringLiteral("firefox"),
                                     QStringLiteral("/usr/lib/firefox/firefox"), true});
  SplitTunneling::addApp(ExcludedApp{QStringLiteral("Telegram"), QStringLiteral("Telegram"),
                                     QStringLiteral("/opt/Telegram/Telegram"), true});
  // One app and one site carry false where the others carry true, so the page has rows of both
  // kinds.
  SplitTunneling::addApp(
      ExcludedApp{QStringLiteral("steam"), QStringLiteral("steam"), QStringLiteral("steam"), false});
  SplitTunneling::addSite(QStringLiteral("bank.example"), true);
  SplitTunneling::addSite(QStringLiteral("https://mail.example.org/inbox"), false);
  SplitTunneling::addSite(QStringLiteral("tickets.example.net"), true);
  const std::vector<SplitPreset> presets = SplitTunneling::countryPresets();
  // The second service of the first preset is switched off. Both tests are needed before indexing,
  // as either list may be too short.
  if (!presets.empty() && presets.front().services.size() > 1)
    SplitTunneling::toggleService(presets.front().services[1], false);
  SplitTunneling::setEnabled(enabled);
  QFile::remove(preferenceFile());
}

// A proc folder with one process of this user: Telegram, so its row shows the running badge.
QString procFolder() {
  // Static, so the folder outlives this call and pages can go on reading it. It is filled once and
  // reused by later views.
  static QTemporaryDir folder;
  const QString process = folder.filePath(QStringLiteral("4242"));
  if (QDir().mkpath(process) && !QFile::exists(process + QStringLiteral("/status"))) {
    QFile status(process + QStringLiteral("/status"));
    // The Uid line of a proc status file holds the real, effective, saved and filesystem ids. All
    // four are set to the current user, which makes the process count as this user's.
    if (status.open(QIODevice::WriteOnly))
      status.write(QStringLiteral("Name:\tTelegram\nUid:\t%1\t%1\t%1\t%1\n").arg(::getuid()).toUtf8());
    status.close();
    // The link target is the same path that useSplit() gives for Telegram, which ties the process
    // to that row. A symbolic link may point to a file that does not exist, so the app need not be
    // installed.
    QFile::link(QStringLiteral("/opt/Telegram/Telegram"), process + QStringLiteral("/exe"));
  }
  return folder.path();
}

std::unique_ptr<QWidget> exclusionsStage(const QString& state) {
  useSplit(state != QStringLiteral("off"));
  auto stage = std::make_unique<Stage>();
  auto* page = new ExclusionsPage(stage.get(), procFolder());
  stage->show(page);
  // The add-site dialog opens over the sites pane. States not named here, such as "apps" and
  // "add-app", keep the pane the page starts with.
  if (state == QStringLiteral("sites") || state == QStringLiteral("add-site"))
    page->setPane(ExclusionPane::sites());
  if (state == QStringLiteral("preset")) {
    const std::vector<SplitPreset> presets = SplitTunneling::countryPresets();
    if (!presets.empty()) page->setPane(ExclusionPane::preset(presets.front().id));
  }
  return stage;
}

// Runs on the finished view for every exclusions state, and does nothing for those without a
// dialog.
void openDialog(QWidget& view, const QString& state) {
  auto* page = view.findChild<ExclusionsPage*>();
  if (!page) return;
  if (state == QStringLiteral("add-app")) {
    spawn(AddAppDialog::show(
        page, {QStringLiteral("firefox"), QStringLiteral("code"), QStringLiteral("telegram"),
               QStringLiteral("spotify"), QStringLiteral("thunderbird"), QStringLiteral("systemd")}));
  } else if (state == QStringLiteral("add-site")) {
    spawn(AddSiteDialog::show(page));
    // The search starts at the window, so the dialog is found even if it is not a child of the
    // page. It has to exist by the time spawn() returns, or the field stays empty.
    if (auto* dialog = view.window()->findChild<AddSiteDialog*>())
      dialog->field()->setText(QStringLiteral("https://www.example.com/page"));
  }
}

void openMenu(QWidget& view) {
  auto* page = view.findChild<ServersPage*>();
  // The row at index 2 is used below, so fewer than three rows means no menu. Which server that is
  // depends on the order the page gives its rows.
  if (!page || page->tableRows().size() < 3) return;
  ServerTableRow* row = page->tableRows()[2];
  page->select(*row->server());
  // The point is measured from the row's own corner and mapped to the screen, so the menu follows
  // the row if the layout moves.
  spawn(page->runMenu(row->server(), row->mapToGlobal(QPoint(260, 30))));
}

// Makes a drawing with a single frame, captioned with its name and taken at 3 seconds. An empty
// act means the view is shown as built.
Drawing drawing(const QString& name, std::function<std::unique_ptr<QWidget>(FrameOptions&)> make,
                std::function<void(QWidget&)> act = {}) {
  return Drawing{
      name, std::move(make), std::move(act), {{name, {{QStringLiteral("t"), QStringLiteral("3")}}}}};
}

}  // namespace

const QList<Drawing>& PageDrawings::servers() {
  static const QList<Drawing> drawings = [] {
    QList<Drawing> list;
    for (const QString& state :
         {QStringLiteral("all"), QStringLiteral("favorites-empty"), QStringLiteral("connected")})
      list.append(drawing(state, [state](FrameOptions&) { return serversStage(state); }));
    list.append(drawing(
        QStringLiteral("menu"), [](FrameOptions&) { return serversStage(QStringLiteral("all")); }, openMenu));
    return list;
  }();
  return drawings;
}

const QList<Drawing>& PageDrawings::exclusions() {
  static const QList<Drawing> drawings = [] {
    QList<Drawing> list;
    for (const QString& state :
         {QStringLiteral("off"), QStringLiteral("apps"), QStringLiteral("sites"), QStringLiteral("preset"),
          QStringLiteral("add-app"), QStringLiteral("add-site")})
      list.append(drawing(
          state, [state](FrameOptions&) { return exclusionsStage(state); },
          [state](QWidget& view) { openDialog(view, state); }));
    return list;
  }();
  return drawings;
}

}  // namespace zelmor::gallery
