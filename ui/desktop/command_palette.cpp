/*
 * Builds the search field, the scrolled list and the footer of key hints, and keeps one list of
 * items with one selected index. A change of the text resets the index and rebuilds the rows from
 * `paletteItems`. Keys caught by the filter on the field, and the rows' own signals, move the
 * index through `select` or start an item through `run`. `showCommandPalette` puts the palette
 * into a panel on an overlay and waits until that overlay has closed.
 */
#include "ui/desktop/command_palette.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "core/runtime/tasks.h"
#include "core/vpn/connection_controller.h"
#include "core/vpn/protocol_settings.h"
#include "l10n/l10n.h"
#include "ui/desktop/command_palette_row.h"
#include "ui/desktop/desktop_nav.h"
#include "ui/desktop/desktop_scope.h"
#include "ui/desktop/desktop_services.h"
#include "ui/desktop/dialogs/desktop_overlay.h"
#include "ui/desktop/dialogs/dialog_panel.h"
#include "ui/desktop/dialogs/double_vpn.h"
#include "ui/desktop/kit/glyph.h"
#include "ui/desktop/dialogs/hairline.h"
#include "ui/desktop/dialogs/ip_check.h"
#include "ui/desktop/dialogs/show_desktop_dialog.h"
#include "ui/desktop/kit/kbd.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/desktop/server_actions.h"
#include "ui/palette.h"

namespace zelmor {

namespace {

// The QPointer is copied into the coroutine's frame, so services already destroyed when the body
// starts mean no export instead of a dangling pointer.
QCoro::Task<> exportQuietly(QPointer<DesktopServices> services) {
  if (services) co_await services->exportLogs();
}

// The constructor gives these heights to the search row and the footer, and `sizeHint` adds them
// up again, so both must use the same constants.
constexpr int searchHeight = 52;
constexpr int footerHeight = 40;
constexpr int listPad = 6;

QWidget* footerKey(const QString& key, const QString& text, QWidget* parent) {
  auto* view = new QWidget(parent);
  auto* line = new QHBoxLayout(view);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(6);
  line->addWidget(new Kbd(key, false, view));
  line->addWidget(new StyledText(
      text, [] { return DS::caption(); }, view));
  return view;
}

}  // namespace

CommandPalette::CommandPalette(ConnectionController& controller, QWidget* root, QWidget* parent)
    : QWidget(parent), _controller(controller), _root(root) {
  setObjectName(QStringLiteral("commandPalette"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* search = new QWidget(this);
  search->setFixedHeight(searchHeight);
  auto* searchLine = new QHBoxLayout(search);
  searchLine->setContentsMargins(16, 0, 14, 0);
  searchLine->setSpacing(10);
  searchLine->addWidget(new Glyph(
      QStringLiteral("search"), [] { return Palette::textSecondary(); }, 20, {}, search));
  _field = new QLineEdit(search);
  _field->setObjectName(QStringLiteral("query"));
  _field->setFrame(false);
  _field->setPlaceholderText(L10n::desktopSearchPlaceholder());
  _field->setFont(DS::body().font());
  _field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
  applyFieldColours();
  _field->installEventFilter(this);
  connect(_field, &QLineEdit::textChanged, this, [this] {
    // Reset before the rebuild, which marks the row at `_index` as selected while making it.
    _index = 0;
    rebuild();
  });
  searchLine->addWidget(_field, 1);
  searchLine->addWidget(new Kbd(QStringLiteral("Esc"), false, search));
  layout->addWidget(search);
  layout->addWidget(new Hairline(1, this));

  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The list scrolls by the wheel and by the selection; no bar is drawn.
  _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // As short as the list: the palette's height is its content's.
  _scroll->setMinimumHeight(1);
  _scroll->setWidgetResizable(true);
  _scroll->setFocusPolicy(Qt::NoFocus);
  _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  _scroll->viewport()->setAutoFillBackground(false);
  // Made without a parent because `setWidget` below hands it to the scroll area, which then owns
  // it.
  _list = new QWidget;
  _list->setAutoFillBackground(false);
  _listLayout = new QVBoxLayout(_list);
  _listLayout->setContentsMargins(listPad, listPad, listPad, listPad);
  _listLayout->setSpacing(2);
  _scroll->setWidget(_list);
  // `QScrollArea::setWidget` turns the background fill on, so it has to be switched off again
  // after that call.
  _list->setAutoFillBackground(false);
  layout->addWidget(_scroll, 1);

  layout->addWidget(new Hairline(1, this));
  auto* footer = new QWidget(this);
  footer->setFixedHeight(footerHeight);
  auto* footLine = new QHBoxLayout(footer);
  footLine->setContentsMargins(16, 0, 16, 0);
  footLine->setSpacing(16);
  footLine->addWidget(footerKey(QStringLiteral("↑↓"), L10n::desktopPalettePick(), footer));
  footLine->addWidget(footerKey(QStringLiteral("Enter"), L10n::desktopPaletteRun(), footer));
  footLine->addWidget(footerKey(QStringLiteral("Alt+Enter"), L10n::desktopPaletteSecond(), footer));
  footLine->addStretch(1);
  layout->addWidget(footer);
  // The first fill comes last, since it reads the field and adds rows to the list and its layout.
  rebuild();
}

void CommandPalette::applyFieldColours() {
  QPalette colours = _field->palette();
  colours.setColor(QPalette::Text, Palette::ink());
  colours.setColor(QPalette::PlaceholderText, Palette::textTertiary());
  _field->setPalette(colours);
}

QString CommandPalette::query() const {
  return _field->text();
}

// Goes through the field's `textChanged`, so it resets the selection and rebuilds just as typing
// does. Setting the text that is already there emits no signal and leaves the selection alone.
void CommandPalette::setQuery(const QString& query) {
  _field->setText(query);
}

QList<CommandPaletteRow*> CommandPalette::rows() const {
  return _rows;
}

// The two ones are the hairlines. A list 200 high gives 52 + 1 + 200 + 1 + 40 = 294. The limit
// `maxHeight` is not applied here but where the overlay places the panel.
QSize CommandPalette::sizeHint() const {
  const int list = _list->sizeHint().height();
  return QSize(width, searchHeight + 1 + list + 1 + footerHeight);
}

void CommandPalette::rebuild() {
  _items = paletteItems(_field->text());
  // Keeps the index inside the new list: index 5 with three items becomes 2. The size is cast
  // before 1 is taken off, so an empty list gives -1, raised to 0, and not a huge unsigned number.
  _index = std::clamp(_index, 0, std::max(0, static_cast<int>(_items.size()) - 1));
  // The old rows go later: one under the pointer would otherwise hand its hover on, while being
  // deleted, to the next one.
  _rows.clear();
  while (QLayoutItem* item = _listLayout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // The old row's handlers carry its old position, so they are cut off at once, while the row
      // itself lives on until its deferred deletion.
      widget->disconnect(this);
      widget->hide();
      widget->deleteLater();
    }
    // `takeAt` passes ownership of the layout item to the caller. Deleting it frees the item or
    // the spacing, not the widget it held.
    delete item;
  }
  if (_items.empty()) {
    auto* nothing = new StyledText(
        L10n::desktopPaletteNothing(), [] { return DS::caption(); }, _list);
    nothing->setObjectName(QStringLiteral("nothing"));
    nothing->setContentsMargins(0, 0, 0, 0);
    _listLayout->addSpacing(14);
    _listLayout->addWidget(nothing, 0, Qt::AlignHCenter);
    nothing->show();
    _listLayout->addSpacing(14);
  }
  QString group;
  for (std::size_t i = 0; i < _items.size(); ++i) {
    const PaletteItem& item = _items[i];
    // A heading is made where the group differs from the one before, so the items of a group must
    // stand together in `_items`; otherwise its heading would appear twice.
    if (i == 0 || item.group != group) {
      group = item.group;
      auto* label = new StyledText(
          group, [] { return DS::captionStrong(); }, _list);
      label->setContentsMargins(10, 0, 0, 0);
      _listLayout->addSpacing(i == 0 ? 2 : 6);
      _listLayout->addWidget(label);
      label->show();
    }
    auto* row = new CommandPaletteRow(item, static_cast<int>(i) == _index, _list);
    // Copied for the handlers, as `i` is gone when they run. They hold a position and not a
    // reference into `_items`, which the next rebuild replaces.
    const int at = static_cast<int>(i);
    connect(row, &CommandPaletteRow::hovered, this, [this, at] { select(at); });
    connect(row, &CommandPaletteRow::clicked, this, [this, at] {
      if (at < static_cast<int>(_items.size())) run(_items[at], false);
    });
    _listLayout->addWidget(row);
    _rows.append(row);
    // Shown now, not at the layout's next turn: the palette's height counts the new rows at once.
    row->show();
  }
  // Takes up spare height, so that a few rows stay at the top instead of spreading out.
  _listLayout->addStretch(1);
  // The size hint has changed with the rows. An enclosing overlay, if there is one, is told as
  // well, so the panel can follow the list's new height.
  updateGeometry();
  if (DesktopOverlay* overlay = DesktopOverlay::of(this)) overlay->relayout();
}

// Out-of-range values are clamped and do not wrap: Down on the last row asks for one more and ends
// on the same index. The early return then skips the restyling and scrolling.
void CommandPalette::select(int index) {
  const int clamped = std::clamp(index, 0, std::max(0, static_cast<int>(_items.size()) - 1));
  if (clamped == _index) return;
  _index = clamped;
  const QList<CommandPaletteRow*> all = rows();
  for (int i = 0; i < all.size(); ++i)
    all[i]->setSelected(i == _index);
  // With an empty list the index is 0 and so is the size, so nothing is scrolled. The 8 is the
  // vertical margin kept around the row.
  if (_index < all.size()) _scroll->ensureWidgetVisible(all[_index], 0, 8);
}

void CommandPalette::run(bool second) {
  if (_items.empty()) return;
  run(_items[static_cast<std::size_t>(_index)], second);
}

void CommandPalette::run(const PaletteItem& item, bool second) {
  switch (item.kind) {
    case PaletteItem::Kind::server:
      // Only the second action names a mode. The plain one passes none, and `pick` then leaves the
      // stored mode as it is.
      pick(item.server, second ? std::optional(ConnectionMode::ghost) : std::nullopt);
      return;
    case PaletteItem::Kind::serverViaGhost:
      pick(item.server, ConnectionMode::ghost);
      return;
    case PaletteItem::Kind::mode:
      mode(item.mode);
      return;
    case PaletteItem::Kind::page:
      close();
      DesktopNav::go(item.page);
      return;
    case PaletteItem::Kind::ipCheck: {
      // The root and the controller are copied out before `close`, so that no member is read after
      // it. The QPointer then shows whether the root still exists to carry the dialog.
      const QPointer<QWidget> root = _root;
      ConnectionController& controller = _controller;
      close();
      if (root) spawn(showIpCheck(root, controller));
      return;
    }
    case PaletteItem::Kind::doubleVpn: {
      const QPointer<QWidget> root = _root;
      ConnectionController& controller = _controller;
      close();
      if (root) spawn(showDoubleVpn(root, controller));
      return;
    }
    case PaletteItem::Kind::logExport: {
      // Looked up before `close`, while `_root` can still be read. A palette without a root has no
      // services, and then it only closes.
      DesktopServices* services = _root ? DesktopScope::of(_root).services() : nullptr;
      close();
      // Not waited for: the export tells of its end in a notice.
      if (services) spawn(exportQuietly(services));
      return;
    }
  }
}

void CommandPalette::close() {
  closeDesktopDialog(this);
}

// `server` is taken by value, so this call keeps its own hold on it whatever becomes of `_items`
// once the palette closes.
void CommandPalette::pick(ServerPtr server, std::optional<ConnectionMode> via) {
  ConnectionController& controller = _controller;
  close();
  if (via) ProtocolSettings::setMode(*via);
  // One run: the city's connect uses the mode just stored, with no reconnect for the mode alone.
  spawn(chooseCity(controller, std::move(server)));
}

void CommandPalette::mode(ConnectionMode mode) {
  ConnectionController& controller = _controller;
  close();
  // Stored before the controller is told, so a read of the setting made in response sees the new
  // mode.
  ProtocolSettings::setMode(mode);
  spawn(controller.protocolsChanged());
}

// The field keeps the keyboard focus while the list is steered, so these keys are caught before
// the line edit sees them. Returning true consumes the key; everything else goes on to the field
// as typing.
bool CommandPalette::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _field && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Down:
        select(_index + 1);
        return true;
      case Qt::Key_Up:
        select(_index - 1);
        return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        run(key->modifiers().testFlag(Qt::AltModifier));
        return true;
      case Qt::Key_Escape:
        close();
        return true;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void CommandPalette::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The list's texts follow the language; the query and the selection stay.
  if (event->type() == QEvent::LanguageChange) {
    _field->setPlaceholderText(L10n::desktopSearchPlaceholder());
    applyFieldColours();
    // Localised titles are search terms too, so the same query may now match a different number of
    // items. The clamp in `rebuild` keeps the selection valid.
    rebuild();
  }
}

QCoro::Task<> showCommandPalette(QWidget* context) {
  DesktopScope& scope = DesktopScope::of(context);
  // The dialogs opened later need a widget to stand over. If the scope's parent is not one, the
  // calling view takes its place.
  QWidget* root = qobject_cast<QWidget*>(scope.parent());
  auto* palette = new CommandPalette(scope.controller(), root ? root : context);
  auto* panel = new DialogPanel(palette, 14, false);
  const auto placement = [](const QRect& area, const DialogPanel& card) {
    const int height = std::min(card.content()->sizeHint().height(), CommandPalette::maxHeight);
    // In an area 1000 by 800 with a content height of 294, 506 is free, so the top edge lies 139
    // down and the left edge 258 in. An area lower than the palette gives 0 free and puts it at
    // the top.
    const int free = std::max(0, area.height() - height);
    return QRect(area.x() + (area.width() - CommandPalette::width) / 2,
                 area.y() + static_cast<int>(free * CommandPalette::above), CommandPalette::width, height);
  };
  auto* overlay = new DesktopOverlay(context, panel, {CommandPalette::fadeTime, 1.0}, placement);
  // The field is found by the object name the constructor gives it, so the two strings must stay
  // equal.
  overlay->open(palette->findChild<QLineEdit*>(QStringLiteral("query")));
  co_await overlay->closed();
}

}  // namespace zelmor
