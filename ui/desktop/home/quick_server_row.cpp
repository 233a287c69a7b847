/*
 * Keeps one row of widgets alive while the server it stands for changes. `setRow` stores the row,
 * replaces the leading mark and the slot's content only where they no longer fit, then calls
 * `refresh` for the texts; hovering touches just the trailing part. Two kinds are at work:
 * `_row.kind` decides the click, the selection and the slot, while `displayedKind` decides the
 * leading mark and the title. The row's server is dereferenced throughout, so it must never be
 * null.
 */
#include "ui/desktop/home/quick_server_row.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "core/runtime/tasks.h"
#include "core/vpn/connection_controller.h"
#include "l10n/app_language.h"
#include "l10n/l10n.h"
#include "ui/desktop/desktop_state.h"
#include "ui/desktop/favorite_star.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/hover_tile.h"
#include "ui/desktop/kit/kbd.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/desktop/server_actions.h"
#include "ui/palette.h"
#include "ui/widgets/country_name.h"
#include "ui/widgets/latency.h"
#include "ui/widgets/material_icon.h"
#include "ui/widgets/server_flag.h"

namespace zelmor {

namespace {

const QString separator = QStringLiteral(" · ");

// The fastest pick's mark: a white lightning bolt on an accent circle.
class LightningBadge : public QWidget {
public:
  explicit LightningBadge(QWidget* parent) : QWidget(parent) {
    setFixedSize(QuickServerRow::leadingSize, QuickServerRow::leadingSize);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::accent());
    painter.drawEllipse(QRectF(rect()));
    // Half of 17 is 8.5, which centres the bolt: in a badge of 28 it starts at 14 - 8.5 = 5.5.
    const QRectF icon(QRectF(rect()).center() - QPointF(8.5, 8.5), QSizeF(17, 17));
    MaterialIcon::paint(painter, QStringLiteral("bolt"), icon, Qt::white);
  }
};

class CheckMark : public QWidget {
public:
  explicit CheckMark(QWidget* parent) : QWidget(parent) {
    setFixedSize(QuickServerRow::slotWidth, QuickServerRow::slotWidth);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    MaterialIcon::paint(painter, QStringLiteral("check"), QRectF(rect()), Palette::accent());
  }
};

// A server without a measurement gives the "none" latency rather than 0 ms, which would look like
// a very fast one.
Latency latencyOf(const Server& server) {
  const auto ping = pingOf(server);
  return ping ? Latency::ms(static_cast<int>(ping->count())) : Latency::none();
}

}  // namespace

QuickServerRow::QuickServerRow(QuickRow row, ConnectionController& controller, bool compact, QWidget* parent)
    : QWidget(parent), _row(std::move(row)), _controller(controller), _compact(compact) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  _tile = new HoverTile(
      HoverTile::Options{[this] { activate(); }, {}, {}, false, 10, QMargins(10, 0, 10, 0), {}}, this);
  outer->addWidget(_tile);

  auto* content = new QWidget;
  content->setFixedHeight(_compact ? compactHeight : rowHeight);
  _line = new QHBoxLayout(content);
  _line->setContentsMargins(0, 0, 0, 0);
  _line->setSpacing(12);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  texts->addStretch();
  _title = new StyledText({}, [] { return DS::body(); });
  _caption = new StyledText({}, [] { return DS::caption(); });
  texts->addWidget(_title);
  texts->addWidget(_caption);
  texts->addStretch();
  _line->addLayout(texts, 1);

  // The tint is worked out from the current row's server, so it follows both a new row and a new
  // measurement.
  _ping = new StyledText({}, [this] {
    TextStyle style{13, 600, 1.45, std::nullopt};
    style.color = latencyOf(*_row.server).tint();
    return style;
  });
  _ping->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  _line->addWidget(_ping);

  _hint = new QWidget;
  auto* hintLine = new QHBoxLayout(_hint);
  hintLine->setContentsMargins(0, 0, 0, 0);
  hintLine->setSpacing(6);
  _hintText = new StyledText({}, [] { return DS::link(); });
  _hintText->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  hintLine->addWidget(_hintText);
  hintLine->addWidget(new Kbd(QStringLiteral("Enter"), false));
  _line->addWidget(_hint);

  // A compact row leaves `_slot` null, and so never gets a star or a check.
  if (!_compact) {
    _slot = new QWidget;
    _slot->setFixedSize(slotWidth, slotWidth);
    auto* slotLayout = new QHBoxLayout(_slot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    _line->addWidget(_slot);
  }
  _tile->setContent(content);
  connect(_tile, &HoverTile::hoveredChanged, this, [this] { _refreshTrailing(); });
  // Runs last because it needs the tile, the line and the slot. The argument is a copy of `_row`,
  // so moving it back in loses nothing.
  setRow(_row);
}

void QuickServerRow::setRow(QuickRow row) {
  _row = std::move(row);
  _tile->setSelected(_row.kind == QuickKind::selected);
  // Both rebuilds come before `refresh`, which updates the star that the new row ends up with.
  _rebuildLeading();
  _rebuildSlot();
  refresh();
}

void QuickServerRow::_rebuildLeading() {
  const QuickKind shown = displayedKind(_row);
  const bool badge = shown == QuickKind::fastest;
  // A badge looks the same for any server, so it stays as long as the row is still shown as
  // fastest. A flag stays only for the same server pointer. Changing from recent to favourite with
  // one server keeps the flag; changing from a flag to the badge, or back, replaces it.
  if (_leading && _leadingKind && (*_leadingKind == QuickKind::fastest) == badge &&
      (badge || _leadingServer == _row.server))
    return;
  // The pointer is a `QPointer`, so it clears itself on deletion, and deleting null on the first
  // call does nothing.
  delete _leading.data();
  if (badge) {
    _leading = new LightningBadge(nullptr);
  } else {
    _leading = new ServerFlag(_row.server, leadingSize, true);
  }
  _leadingKind = shown;
  _leadingServer = _row.server;
  // Index 0 puts the new mark before the texts, where the old one was.
  _line->insertWidget(0, _leading);
}

// Leaves at most one widget in the slot: a check for the selected row, a star for a favourite,
// recent or city row, and nothing for the fastest.
void QuickServerRow::_rebuildSlot() {
  if (!_slot) return;
  const bool check = _row.kind == QuickKind::selected;
  const bool star = _row.kind != QuickKind::selected && _row.kind != QuickKind::fastest;
  if (!check) delete _check.data();
  // A star is made for one server, so it goes when the server changes. If only the kind changes,
  // say from recent to favourite, the same star stays.
  if (!star || _slotServer != _row.server) delete _star.data();
  _slotServer = _row.server;
  if (check && !_check) {
    _check = new CheckMark(_slot);
    _slot->layout()->addWidget(_check);
  }
  if (star && !_star) {
    auto* favorite = new FavoriteStar(_row.server, _slot);
    // Passed on as the row's own signal, because the star may be replaced while listeners stay
    // connected to the row.
    connect(favorite, &FavoriteStar::toggled, this, [this] { emit favoritesChanged(); });
    _star = favorite;
    _slot->layout()->addWidget(_star);
  }
}

void QuickServerRow::refresh() {
  const Server& server = *_row.server;
  const QuickKind shown = displayedKind(_row);
  const QString country = countryName(server.country);
  _title->setText(shown == QuickKind::fastest ? L10n::serversModeFastest() : server.cityName());
  QString caption;
  switch (_row.kind) {
    case QuickKind::selected:
      // A selected row that is shown as fastest has that as its title, so the city moves into the
      // caption; otherwise the title is the city and the caption names the country.
      caption = (shown == QuickKind::fastest ? server.cityName() : country) + separator +
                L10n::desktopHomeSelected();
      break;
    case QuickKind::fastest:
      caption = server.cityName() + separator + L10n::desktopHomeRoomy();
      break;
    case QuickKind::favorite:
      // Lowered by the app language's locale, since the rules for case differ between languages.
      caption = country + separator + AppLanguage::locale().toLower(L10n::desktopHomeFavorite());
      break;
    case QuickKind::recent:
      caption = country + separator + L10n::desktopHomeRecent();
      break;
    case QuickKind::city:
      caption = country;
      break;
  }
  _caption->setText(caption);
  _hintText->setText(L10n::serversConnect());
  _refreshTrailing();
  if (_star) _star->update();
}

void QuickServerRow::_refreshTrailing() {
  const bool hint = showsConnectHint();
  _ping->setText(latencyOf(*_row.server).label());
  // Exactly one of the two shows: the latency gives its place to the hint and comes back when the
  // pointer leaves.
  _ping->setVisible(!hint);
  _hint->setVisible(hint);
}

bool QuickServerRow::showsConnectHint() const {
  // The selected row is left out because its click may do nothing, as `activate` shows.
  return _tile->isHovered() && _row.kind != QuickKind::selected && !_compact;
}

bool QuickServerRow::showsCheck() const {
  // `_check` clears itself when the mark is deleted, so the pointer alone tells whether it is
  // there.
  return _check != nullptr;
}

QString QuickServerRow::title() const {
  return _title->text();
}

QString QuickServerRow::caption() const {
  return _caption->text();
}

QString QuickServerRow::trailingText() const {
  // Decided by the same test as the visibility, so the text returned is that of the part on show.
  return showsConnectHint() ? _hintText->text() : _ping->text();
}

void QuickServerRow::activate() {
  switch (_row.kind) {
    case QuickKind::selected:
      // The row is already the chosen one, so a click only starts a connection when none is
      // running or under way; it never disconnects.
      if (_controller.busy() || tunnelUp(_controller)) return;
      spawn(_controller.connect());
      return;
    case QuickKind::fastest:
      spawn(chooseFastest(_controller));
      return;
    case QuickKind::favorite:
    case QuickKind::recent:
    case QuickKind::city:
      // These kinds differ only in how the row was found, so a click treats them alike.
      spawn(chooseCity(_controller, _row.server));
      return;
  }
}

void QuickServerRow::changeEvent(QEvent* event) {
  // The names and captions are stored as finished strings, so they have to be built again in the
  // new language.
  if (event->type() == QEvent::LanguageChange) refresh();
  QWidget::changeEvent(event);
}

}  // namespace zelmor
