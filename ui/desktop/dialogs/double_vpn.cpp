/*
 * Edits a two-server route in memory and writes it out only on confirmation. The constructor reads
 * the starting values and builds the fixed parts, then refresh fills the strip and both columns. A
 * tap on a row or the switch changes one field and calls refresh again, so what is shown follows
 * from `_on`, `_ghost`, `_entry` and `_exit`. Confirming hands copies of the fields to applyRoute,
 * a coroutine that stores them, closes the dialog and goes on to the controller without needing
 * the dialog any more.
 */
#include "ui/desktop/dialogs/double_vpn.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/runtime/tasks.h"
#include "core/servers/server_catalog.h"
#include "core/vpn/connection_controller.h"
#include "core/vpn/protocol_settings.h"
#include "l10n/l10n.h"
#include "ui/desktop/desktop_state.h"
#include "ui/desktop/kit/glyph.h"
#include "ui/desktop/dialogs/hairline.h"
#include "ui/desktop/dialogs/show_desktop_dialog.h"
#include "ui/desktop/kit/d_button.h"
#include "ui/desktop/kit/d_switch.h"
#include "ui/desktop/kit/hover_tile.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/desktop/server_actions.h"
#include "ui/palette.h"
#include "ui/widgets/server_flag.h"

namespace zelmor {

namespace {

const QString none = QStringLiteral("—");

// A stored location counts only while a listed server still has it; otherwise, or with none
// stored, the preferred entry is used. The first server at the location wins.
ServerPtr storedEntry() {
  const std::vector<ServerPtr> servers = ServerCatalog::servers();
  if (const std::optional<QString> location = ProtocolSettings::entryLocation()) {
    for (const ServerPtr& server : servers)
      if (server->location == *location) return server;
  }
  return ProtocolSettings::preferredEntry(servers);
}

// During a run or while connected the active server comes first, since it may differ from the
// selected one. If there is none, the selection and then the suggestion follow. The result may be
// null, which the strip and applyRoute allow for.
ServerPtr startingExit(const ConnectionController& controller) {
  if (controller.busy() || controller.status().state == TunnelState::connected) {
    if (controller.activeServer()) return controller.activeServer();
  }
  if (controller.selected()) return controller.selected();
  return controller.suggested();
}

// A missing server and an unmeasured ping both count as 0, so exitPingText can subtract the result
// without a check.
int msOf(const ServerPtr& server) {
  if (!server) return 0;
  const std::optional<std::chrono::milliseconds> ping = pingOf(*server);
  return ping ? static_cast<int>(ping->count()) : 0;
}

TextStyle cityStyle(bool selected) {
  TextStyle style = DS::body();
  if (selected) style.color = QColor(Qt::white);
  return style;
}

// A flag and a city in a line.
QWidget* place(const ServerPtr& server, QWidget* parent) {
  auto* view = new QWidget(parent);
  auto* layout = new QHBoxLayout(view);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  if (server) layout->addWidget(new ServerFlag(server, 20, true, view));
  layout->addWidget(new StyledText(
      server ? server->cityName() : none, [] { return DS::body(); }, view));
  return view;
}

// The route is passed by value and the dialog as a guarded pointer, because the coroutine can
// outlast the dialog. The controller is a plain reference and must live until the coroutine ends.
QCoro::Task<> applyRoute(ConnectionController& controller, QPointer<QWidget> dialog, bool on, ServerPtr entry,
                         ServerPtr exit) {
  // The preferences and the selection are written before protocolsChanged is called, so the whole
  // route is in place when the controller acts on it. A null entry clears the stored one, while a
  // null exit leaves the selection alone.
  ProtocolSettings::setDoubleHop(on);
  ProtocolSettings::setEntryLocation(entry ? std::optional<QString>(entry->location) : std::nullopt);
  if (exit) controller.select(exit);
  if (dialog) closeDesktopDialog(dialog);
  // The window is free again while the reconnection runs.
  co_await controller.protocolsChanged();
}

}  // namespace

// `_on` keeps the stored choice in ghost mode too, although the switch then reads off. As setOn
// does nothing in that mode, confirming writes the same choice back.
DoubleVpn::DoubleVpn(ConnectionController& controller, QWidget* parent)
    : QWidget(parent),
      _controller(controller),
      _on(ProtocolSettings::doubleHop()),
      _ghost(ProtocolSettings::effectiveMode() == ConnectionMode::ghost),
      _entry(storedEntry()),
      _exit(startingExit(controller)) {
  setObjectName(QStringLiteral("doubleVpn"));
  // Read once: the label does not change if the tunnel goes up or down while the dialog is open.
  _confirmLabel =
      tunnelUp(controller) ? L10n::protocolsRouteConfirmReconnect() : L10n::protocolsRouteConfirm();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 22, 24, 20);
  layout->setSpacing(16);

  auto* head = new QHBoxLayout;
  head->setSpacing(12);
  head->addWidget(new Glyph(
      QStringLiteral("link"), [] { return QColor(Qt::white); }, 36, [] { return Palette::accent(); }, this));
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  titles->addWidget(new StyledText(
      L10n::protocolsDoubleHopTitle(), [] { return DS::section(); }, this));
  titles->addWidget(new StyledText(
      _ghost ? L10n::protocolsDoubleHopGhostUnavailable() : L10n::protocolsDoubleHopSubtitle(),
      [] { return DS::caption(); }, this));
  head->addLayout(titles, 1);
  // In ghost mode the switch gets an empty handler, and setOn turns direct calls away as well.
  _switch = new DSwitch(
      _on && !_ghost, _ghost ? std::function<void(bool)>() : [this](bool value) { setOn(value); }, QString(),
      this);
  _switch->setObjectName(QStringLiteral("doubleHopSwitch"));
  head->addWidget(_switch);
  layout->addLayout(head);

  _strip = new QHBoxLayout;
  _strip->setSpacing(10);
  layout->addLayout(_strip);

  _columnsView = new QWidget(this);
  _columns = new QHBoxLayout(_columnsView);
  _columns->setContentsMargins(0, 0, 0, 0);
  _columns->setSpacing(16);
  layout->addWidget(_columnsView);

  auto* foot = new QHBoxLayout;
  foot->setSpacing(10);
  foot->addWidget(new Glyph(
      QStringLiteral("lock"), [] { return Palette::accent(); }, 16, {}, this));
  foot->addWidget(new StyledText(
                      L10n::protocolsRouteEncryptedTwice(), [] { return DS::link(); }, this),
                  1);
  DButton::Options close;
  close.label = L10n::protocolsClose();
  close.kind = DButtonKind::plain;
  close.onTap = [this] { closeDesktopDialog(this); };
  auto* closeButton = new DButton(close, this);
  closeButton->setObjectName(QStringLiteral("close"));
  foot->addWidget(closeButton);
  DButton::Options confirm;
  confirm.label = _confirmLabel;
  confirm.onTap = [this] { apply(); };
  auto* confirmButton = new DButton(confirm, this);
  confirmButton->setObjectName(QStringLiteral("confirm"));
  foot->addWidget(confirmButton);
  layout->addLayout(foot);
  // Must come last, since it fills the layouts and dims the view created above.
  refresh();
}

std::vector<ServerPtr> DoubleVpn::entryColumn() const {
  std::vector<ServerPtr> rows;
  for (const ServerPtr& server : ServerCatalog::servers()) {
    if (rows.size() == rowsPerColumn) break;
    rows.push_back(server);
  }
  return rows;
}

// The entry's location is skipped without using up a row. With servers A to F at six locations and
// B as the entry, the column is A, C, D, E, F.
std::vector<ServerPtr> DoubleVpn::exitColumn() const {
  std::vector<ServerPtr> rows;
  for (const ServerPtr& server : ServerCatalog::servers()) {
    if (rows.size() == rowsPerColumn) break;
    if (_entry && server->location == _entry->location) continue;
    rows.push_back(server);
  }
  return rows;
}

QString DoubleVpn::entryPingText(const Server& server) {
  const std::optional<std::chrono::milliseconds> ping = pingOf(server);
  return ping ? L10n::vPNPing(ping->count()) : none;
}

// The reference is the entry, or the first listed server when there is no entry; with an empty
// list it is null and counts as 0. An exit at 80 ms against a reference at 50 ms gives 80 - 50 +
// 32 = 62. Choosing another entry therefore changes the figures of the exit rows, not only which
// rows are listed.
QString DoubleVpn::exitPingText(const Server& server) const {
  const std::vector<ServerPtr> servers = ServerCatalog::servers();
  const ServerPtr reference = _entry ? _entry : servers.empty() ? nullptr : servers.front();
  const std::optional<std::chrono::milliseconds> ping = pingOf(server);
  const qint64 own = ping ? ping->count() : 0;
  return QStringLiteral("+") + L10n::vPNPing(own - msOf(reference) + hopCost);
}

QStringList DoubleVpn::stripCities() const {
  return {_entry ? _entry->cityName() : none, _exit ? _exit->cityName() : none};
}

void DoubleVpn::chooseEntry(ServerPtr server) {
  _entry = std::move(server);
  refresh();
}

void DoubleVpn::chooseExit(ServerPtr server) {
  _exit = std::move(server);
  refresh();
}

// The switch is set here too, so a call that did not come from it still shows on it.
void DoubleVpn::setOn(bool on) {
  if (_ghost) return;
  _on = on;
  _switch->setValue(on);
  refresh();
}

void DoubleVpn::apply() {
  spawn(applyRoute(_controller, this, _on, _entry, _exit));
}

void DoubleVpn::refresh() {
  // The old rows go later: the click that chose one is still being handled by it.
  for (QHBoxLayout* layout : {_strip, _columns}) {
    // takeAt gives up the layout item, which must be deleted here, but not the widget in it: that
    // still belongs to its parent and is removed separately.
    while (QLayoutItem* item = layout->takeAt(0)) {
      if (QWidget* widget = item->widget()) {
        // Hidden at once, or the old widget would stay visible beside its replacement until the
        // event loop deletes it.
        widget->hide();
        widget->deleteLater();
      }
      delete item;
    }
  }
  _strip->addWidget(new Glyph(
      QStringLiteral("computer"), [] { return Palette::ink(); }, 20, {}, this));
  _strip->addWidget(new StyledText(
      L10n::protocolsRouteYouSee(), [] { return DS::captionStrong(); }, this));
  _strip->addWidget(new Hairline(1, this), 1);
  _strip->addWidget(place(_entry, this));
  _strip->addWidget(new Hairline(1, this), 1);
  _strip->addWidget(place(_exit, this));

  _columns->addWidget(column(true), 1);
  _columns->addWidget(column(false), 1);
  // Disabling the view stops input to all the rows in it; the opacity effect only makes that
  // visible.
  const bool active = _on && !_ghost;
  _columnsView->setEnabled(active);
  // The view owns its effect, and setting null deletes it. An effect already in place is kept, so
  // repeated refreshes while inert do not create new ones.
  if (active) {
    _columnsView->setGraphicsEffect(nullptr);
  } else if (!_columnsView->graphicsEffect()) {
    auto* fade = new QGraphicsOpacityEffect;
    fade->setOpacity(inertOpacity);
    _columnsView->setGraphicsEffect(fade);
  }
}

QWidget* DoubleVpn::column(bool entryColumn) {
  auto* view = new QWidget(_columnsView);
  view->setObjectName(entryColumn ? QStringLiteral("entryColumn") : QStringLiteral("exitColumn"));
  auto* layout = new QVBoxLayout(view);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  const QString heading =
      entryColumn ? L10n::protocolsRouteEntry() + QStringLiteral(" — ") + L10n::protocolsRouteEntrySees()
                  : L10n::protocolsRouteExit() + QStringLiteral(" — ") + L10n::protocolsRouteExitSees();
  layout->addWidget(new StyledText(
      heading, [] { return DS::captionStrong(); }, view));
  const ServerPtr& chosen = entryColumn ? _entry : _exit;
  // The parameter hides the method of the same name, hence the explicit `this->`.
  for (const ServerPtr& server : entryColumn ? this->entryColumn() : exitColumn()) {
    // Compared by location rather than by pointer, so a choice that came from the controller or
    // the preferences still marks its row. Servers that share a location are marked together.
    const bool selected = chosen && chosen->location == server->location;
    HoverTile::Options options;
    options.selected = selected;
    options.selectedColor = Palette::accent();
    options.radius = 10;
    options.padding = QMargins(10, 8, 10, 8);
    // The server is captured by value because the list it comes from ends with the loop. Tapping
    // runs refresh, which replaces this very tile.
    options.onTap = [this, server, entryColumn] { entryColumn ? chooseEntry(server) : chooseExit(server); };
    auto* tile = new HoverTile(options, view);
    tile->setObjectName((entryColumn ? QStringLiteral("entry:") : QStringLiteral("exit:")) +
                        server->hostname);
    auto* row = new QWidget(tile);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    line->addWidget(new ServerFlag(server, 22, true, row));
    line->addWidget(new StyledText(
                        server->cityName(), [selected] { return cityStyle(selected); }, row),
                    1);
    const QString ping = entryColumn ? entryPingText(*server) : exitPingText(*server);
    auto* pingText = new StyledText(
        ping,
        [selected] {
          TextStyle style = DS::captionStrong();
          style.color = selected ? QColor(Qt::white) : Palette::greenText();
          return style;
        },
        row);
    pingText->setObjectName(QStringLiteral("ping"));
    line->addWidget(pingText);
    tile->setContent(row);
    layout->addWidget(tile);
  }
  // Keeps the rows at the top when the other column is taller.
  layout->addStretch(1);
  return view;
}

// The dialog's value is ignored: a confirmed route has already been handed on by apply.
QCoro::Task<> showDoubleVpn(QWidget* context, ConnectionController& controller) {
  co_await showDesktopDialogValue(context, new DoubleVpn(controller), DoubleVpn::width);
}

}  // namespace zelmor
