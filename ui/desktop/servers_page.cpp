/*
 * Keeps a filter, an order and a selected location, and derives the rows and the inspected server
 * from them in rebuild(), which then remakes the filter line, the table and the details. A
 * notification of the controller takes the shorter way through _follow(), which keeps the rows as
 * they are and renews their flags and the details. Clicks, shortcuts and menus start coroutines
 * with spawn(); where one needs the page after a wait, it checks a QPointer first, since the page
 * may be gone by then.
 */
#include "ui/desktop/servers_page.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include "core/runtime/tasks.h"
#include "core/servers/latency_probe.h"
#include "core/servers/server_catalog.h"
#include "core/servers/server_shortlist.h"
#include "core/vpn/connection_controller.h"
#include "core/vpn/protocol_settings.h"
#include "l10n/l10n.h"
#include "ui/desktop/desktop_nav.h"
#include "ui/desktop/desktop_scope.h"
#include "ui/desktop/desktop_services.h"
#include "ui/desktop/kit/d_card.h"
#include "ui/desktop/server_actions.h"
#include "ui/desktop/servers/filter_chip.h"
#include "ui/desktop/servers/popup_menu.h"
#include "ui/desktop/servers/server_details.h"
#include "ui/desktop/servers/server_header_row.h"
#include "ui/desktop/servers/server_menu.h"
#include "ui/desktop/servers/server_table_row.h"
#include "ui/desktop/servers/sort_button.h"
#include "ui/desktop/shell/page_header.h"
#include "ui/palette.h"

namespace zelmor {

namespace {

constexpr int pagePadding = 24;

// The details pane: a hairline along its leading edge.
class DetailsPane : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The leading edge is the right one in a right-to-left layout, where the last pixel column is
    // width() - 1.
    const int x = layoutDirection() == Qt::RightToLeft ? width() - 1 : 0;
    painter.fillRect(QRect(x, 0, 1, height()), Palette::hairline());
  }
};

// A widget that leaves at the next turn of the loop: it may be the one whose click is running.
void retire(QWidget* widget) {
  // Null is expected here: the first build has no header or details to remove.
  if (!widget) return;
  widget->hide();
  // Without its parent the widget leaves its layout at once, so its successor can take the place
  // while the old one still waits to be deleted.
  widget->setParent(nullptr);
  widget->deleteLater();
}

}  // namespace

ServersPage::ServersPage(QWidget* parent)
    : QWidget(parent),
      _controller(DesktopScope::of(parent).controller()),
      _selected(DesktopNav::inspected()) {
  setObjectName(QStringLiteral("serversPage"));
  setFocusPolicy(Qt::StrongFocus);

  auto* page = new QHBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);

  auto* column = new QVBoxLayout;
  column->setContentsMargins(pagePadding, pagePadding, pagePadding, pagePadding);
  column->setSpacing(14);
  column->addWidget(new PageHeader([] { return L10n::desktopNavServers(); }, this));
  _filterLine = new QHBoxLayout;
  _filterLine->setSpacing(8);
  column->addLayout(_filterLine);

  auto* cardContent = new QWidget(this);
  _cardColumn = new QVBoxLayout(cardContent);
  _cardColumn->setContentsMargins(0, 0, 0, 0);
  _cardColumn->setSpacing(0);
  auto* scroll = new QScrollArea(cardContent);
  scroll->setObjectName(QStringLiteral("serversList"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->viewport()->setAutoFillBackground(false);
  auto* list = new QWidget(scroll);
  list->setAutoFillBackground(false);
  _rowColumn = new QVBoxLayout(list);
  _rowColumn->setContentsMargins(6, 0, 6, 6);
  _rowColumn->setSpacing(0);
  // The stretch stays the last item and holds a short list at the top; _buildTable() inserts its
  // rows before it.
  _rowColumn->addStretch(1);
  scroll->setWidget(list);
  _cardColumn->addWidget(scroll, 1);
  column->addWidget(new DCard(cardContent, QMargins(0, 0, 0, 0), {}, {}, this), 1);
  page->addLayout(column, 1);

  _pane = new DetailsPane(this);
  _pane->setFixedWidth(ServerDetails::paneWidth);
  _paneColumn = new QVBoxLayout(_pane);
  _paneColumn->setContentsMargins(1, 0, 0, 0);
  _paneColumn->setSpacing(0);
  page->addWidget(_pane);

  const auto shortcut = [this](QKeySequence keys, void (ServersPage::*action)()) {
    auto* key = new QShortcut(keys, this);
    key->setContext(Qt::WidgetWithChildrenShortcut);
    connect(key, &QShortcut::activated, this, action);
  };
  // Qt reports the main Return key and the keypad's Enter as different keys, so each needs its own
  // shortcut.
  shortcut(QKeySequence(Qt::Key_Return), &ServersPage::_connectInspected);
  shortcut(QKeySequence(Qt::Key_Enter), &ServersPage::_connectInspected);
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_D), &ServersPage::_toggleFavorite);

  // Connected once the layouts exist, because _follow() puts new details into `_paneColumn`.
  connect(&_controller, &ConnectionController::changed, this, &ServersPage::_follow);
  rebuild();
}

ServersPage::~ServersPage() {
  // The page took the keyboard when shown: when it goes with it, the keyboard goes back to the
  // nearest view above that takes it, so the window's keys keep working.
  const QWidget* focus = QApplication::focusWidget();
  // There is nothing to hand back when the focus is elsewhere or the window is hidden. The test
  // belongs in this destructor, where the child widgets are still alive.
  if (!focus || (focus != this && !isAncestorOf(focus)) || !window()->isVisible()) return;
  for (QWidget* up = parentWidget(); up; up = up->parentWidget())
    if (up->focusPolicy() != Qt::NoFocus) {
      up->setFocus(Qt::OtherFocusReason);
      return;
    }
}

void ServersPage::setFilter(ServerFilter filter) {
  _filter = filter;
  rebuild();
}

void ServersPage::setSort(ServerSort sort) {
  _sort = sort;
  rebuild();
}

void ServersPage::select(const Server& server) {
  // The location is kept and not the server object, since rows are matched to the selection by
  // location.
  _selected = server.location;
  rebuild();
}

QList<ServerTableRow*> ServersPage::tableRows() const {
  return _tableRows;
}

QList<FilterChip*> ServersPage::chips() const {
  QList<FilterChip*> list;
  for (const QPointer<QWidget>& widget : _filterWidgets)
    if (auto* chip = qobject_cast<FilterChip*>(widget.data())) list.append(chip);
  return list;
}

void ServersPage::rebuild() {
  // The order matters: inspected() looks at the new rows, and the table and the details both read
  // `_inspected`.
  _rows = server_rows::rows(_filter, _sort);
  _inspected = server_rows::inspected(_selected, _controller, _rows);
  _buildFilterLine();
  _buildTable();
  _buildDetails();
}

void ServersPage::_buildFilterLine() {
  // A chip's own click leads here through setFilter(), so the old widgets are retired and not
  // deleted on the spot.
  for (const QPointer<QWidget>& widget : _filterWidgets)
    retire(widget);
  _filterWidgets.clear();
  // takeAt() gives up ownership of the item, so it is deleted here. The retired widgets have
  // already left the line, which leaves the stretch to remove.
  while (QLayoutItem* item = _filterLine->takeAt(0))
    delete item;
  for (const ServerFilter filter : allServerFilters) {
    auto* chip = new FilterChip(
        server_rows::filterTitle(filter), server_rows::count(filter), filter == _filter,
        [this, filter] { setFilter(filter); }, this);
    _filterLine->addWidget(chip);
    _filterWidgets.append(chip);
  }
  _filterLine->addStretch(1);
  _sortButton = new SortButton(server_rows::sortTitle(_sort), this);
  _sortButton->setObjectName(QStringLiteral("sortButton"));
  connect(_sortButton, &QAbstractButton::clicked, this, &ServersPage::_openSortMenu);
  _filterLine->addWidget(_sortButton);
  _filterWidgets.append(_sortButton);
}

void ServersPage::_buildTable() {
  // The header is given the order at construction, so it is made anew on each build even when the
  // rows stay.
  retire(_headerRow);
  _headerRow = new ServerHeaderRow(_sort, this);
  _cardColumn->insertWidget(0, _headerRow);

  std::vector<ServerPtr> shown;
  for (const ServerTableRow* row : _tableRows)
    shown.push_back(row->server());
  // The same servers in the same order keep their widgets and only get new flags, so a row can
  // survive its own click. Going from {a, b} to {b, a} counts as a change and remakes every row.
  if (shown == _rows) {
    _follow();
    return;
  }
  for (ServerTableRow* row : _tableRows)
    retire(row);
  _tableRows.clear();
  for (const ServerPtr& server : _rows) {
    ServerTableRow::Actions actions;
    // Each action holds its own copy of the server pointer, so it doesn't depend on `_rows`, which
    // the next build replaces.
    actions.onSelect = [this, server] { select(*server); };
    actions.onConnect = [this, server] { spawn(connectTo(server)); };
    actions.onMenu = [this, server](QPoint at) { spawn(runMenu(server, at)); };
    auto* row = new ServerTableRow(server, _inspected && server->location == _inspected->location,
                                   server_rows::connectedNow(_controller, *server), std::move(actions), this);
    // With three rows in place the layout counts four items, so the next row goes in at index 3,
    // just before the stretch.
    _rowColumn->insertWidget(_rowColumn->count() - 1, row);
    _tableRows.append(row);
  }
}

void ServersPage::_buildDetails() {
  retire(_details);
  // Cleared at once, so that details() gives null and not a retired widget when no server is
  // inspected.
  _details = nullptr;
  _pane->setVisible(_inspected != nullptr);
  if (!_inspected) return;
  // The connect button must keep to the server it was made for, so the lambda gets a copy and not
  // the member, which may change.
  const ServerPtr server = _inspected;
  _details = new ServerDetails(
      server, _controller, [this, server] { spawn(connectTo(server)); }, [this] { _disconnect(); }, _pane);
  _paneColumn->addWidget(_details);
}

// Filter and order aren't applied again here, so a new ping shows in its row but doesn't move it
// until the next rebuild(). The inspected server is worked out anew because it depends on the
// controller too.
void ServersPage::_follow() {
  _inspected = server_rows::inspected(_selected, _controller, _rows);
  for (ServerTableRow* row : _tableRows)
    row->refresh(_inspected && row->server()->location == _inspected->location,
                 server_rows::connectedNow(_controller, *row->server()));
  _buildDetails();
}

QCoro::Task<> ServersPage::connectTo(ServerPtr server, std::optional<ConnectionMode> via) {
  if (!server) co_return;
  const QPointer<ServersPage> self(this);
  // A plain reference to the controller lets the rest of the coroutine run without reading the
  // page's members.
  ConnectionController& controller = _controller;
  if (via) {
    // The mode is stored before the controller is told that the protocols changed, and the
    // connection waits until it has dealt with that.
    ProtocolSettings::setMode(*via);
    co_await controller.protocolsChanged();
    if (!self) co_return;
  }
  co_await chooseCity(controller, std::move(server));
}

QCoro::Task<> ServersPage::runMenu(ServerPtr server, QPoint globalPosition) {
  if (!server) co_return;
  const QPointer<ServersPage> self(this);
  const std::optional<QString> chosen = co_await ServerMenu::run(*server, globalPosition, this);
  // A menu closed without a choice ends here, with no rebuild.
  if (!self || !chosen) co_return;
  if (*chosen == QStringLiteral("connect")) {
    co_await connectTo(server);
  } else if (*chosen == QStringLiteral("favorite")) {
    ServerShortlist::toggleFavorite(*server);
  } else if (*chosen == QStringLiteral("ping")) {
    std::vector<ServerPtr> one{server};
    // Waiting for the measurement lets the rebuild below sort by its result.
    co_await LatencyProbe::measure(std::move(one));
  } else if (chosen->startsWith(QStringLiteral("via:"))) {
    // The four characters of "via:" are cut off, and a rest that names no mode ends the coroutine
    // without connecting.
    const auto mode = connection_mode::fromName(chosen->mid(4));
    if (!mode) co_return;
    co_await connectTo(server, *mode);
  }
  // The chosen action may have waited a long time, so the page is checked again. The rebuild
  // brings counts, order and favourites up to date.
  if (self) self->rebuild();
}

void ServersPage::_openSortMenu() {
  spawn(_sortMenu());
}

QCoro::Task<> ServersPage::_sortMenu() {
  const QPointer<ServersPage> self(this);
  std::vector<PopupMenu::Entry> entries;
  for (const ServerSort sort : {ServerSort::ping, ServerSort::load}) {
    PopupMenu::Entry entry =
        PopupMenu::Entry::action(server_rows::sortTitle(sort),
                                 sort == ServerSort::ping ? QStringLiteral("ping") : QStringLiteral("load"));
    entry.checked = sort == _sort;
    entries.push_back(std::move(entry));
  }
  // The menu opens 4 below the button's lower left corner.
  const std::optional<QString> chosen = co_await PopupMenu::open(
      this, _sortButton->mapToGlobal(QPoint(0, _sortButton->height() + 4)), std::move(entries));
  if (!self || !chosen) co_return;
  self->setSort(*chosen == QStringLiteral("load") ? ServerSort::load : ServerSort::ping);
}

void ServersPage::_toggleFavorite() {
  if (!_inspected) return;
  ServerShortlist::toggleFavorite(*_inspected);
  // A favourite can change a filter's count and which rows it lets through, so updating the flags
  // alone wouldn't do.
  rebuild();
}

void ServersPage::_connectInspected() {
  if (_inspected) spawn(connectTo(_inspected));
}

void ServersPage::_disconnect() {
  if (DesktopServices* services = DesktopScope::of(this).services()) spawn(services->toggle());
}

void ServersPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The shortcuts work only with the focus inside the page, so it takes the focus each time it is
  // shown.
  setFocus(Qt::OtherFocusReason);
}

void ServersPage::changeEvent(QEvent* event) {
  // Chip, header and sort titles are set when those widgets are made, so a new language needs new
  // ones.
  if (event->type() == QEvent::LanguageChange) rebuild();
  QWidget::changeEvent(event);
}

}  // namespace zelmor
