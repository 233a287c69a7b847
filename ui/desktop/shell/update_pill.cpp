/*
 * Shows how far an app update has got, as a small pill that sizes and hides itself. The updater's
 * change counter leads to refresh(), which turns the update state into _text; an empty _text is
 * what makes the pill hidden, untappable and zero-sized. sizeHint() and paintEvent() take the
 * words from _text but read the state and progress from AppUpdate again when they run, so
 * refresh() has to follow an update change for words and icon to agree. A tap passes through the
 * HoverTile options to tap(), which checks the state before it runs the callback.
 */
#include "ui/desktop/shell/update_pill.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "core/runtime/change_counter.h"
#include "core/update/app_update.h"
#include "l10n/l10n.h"
#include "ui/desktop/kit/desktop_theme.h"
#include "ui/desktop/shell/start_edge.h"
#include "ui/palette.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

namespace {

constexpr qreal padding = 12;
constexpr qreal gap = 6;
constexpr qreal iconSize = 15;
constexpr qreal ringSize = 13;

QFont pillFont() {
  return DesktopTheme::textFont(12, 600);
}

// A required update is ruled out first, so even a ready one gives false here and leaves the pill
// empty. The switch names each state and has no default, which lets a compiler warn when a new
// state is not sorted in.
bool underWay() {
  if (AppUpdate::isRequired()) return false;
  switch (AppUpdate::state()) {
    case UpdateState::ready:
    case UpdateState::downloading:
    case UpdateState::installing:
      return true;
    case UpdateState::none:
    case UpdateState::available:
    case UpdateState::failed:
      break;
  }
  return false;
}

// Runs while the HoverTile base is still being built, so the pill may only be stored here, not
// used. The lambda calls it later, on a tap.
HoverTile::Options optionsFor(UpdatePill* pill) {
  HoverTile::Options options;
  options.radius = UpdatePill::radius;
  options.onTap = [pill] { pill->tap(); };
  return options;
}

}  // namespace

UpdatePill::UpdatePill(std::function<void()> onUpdate, QWidget* parent)
    : HoverTile(optionsFor(this), parent), _onUpdate(std::move(onUpdate)) {
  setObjectName(QStringLiteral("updatePill"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(&AppUpdate::changed(), &ChangeCounter::valueChanged, this, [this] { refresh(); });
  refresh();
}

bool UpdatePill::isTappable() const {
  return isShown() && AppUpdate::state() == UpdateState::ready;
}

void UpdatePill::tap() {
  // The tap handler stays installed in all states, so the state is checked here. An empty callback
  // is allowed and makes the tap do nothing.
  if (isTappable() && _onUpdate) _onUpdate();
}

// _text must be set first: the cursor, the visibility and the size hint below are derived from it
// through isShown().
void UpdatePill::refresh() {
  if (!underWay()) {
    _text.clear();
  } else if (AppUpdate::state() == UpdateState::ready) {
    _text = L10n::updateReady() + QStringLiteral(" · ") + L10n::updateRestart();
  } else if (AppUpdate::state() == UpdateState::downloading) {
    // Rounded to whole percent: a progress of 0.426 gives 43.
    _text = L10n::updateDownloading(static_cast<int>(std::lround(AppUpdate::progress() * 100)));
  } else {
    _text = L10n::updateInstalling();
  }
  setCursor(isTappable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setAccessibleName(_text);
  setVisible(isShown());
  updateGeometry();
  update();
}

QSize UpdatePill::sizeHint() const {
  if (!isShown()) return QSize(0, 0);
  const qreal lead = AppUpdate::state() == UpdateState::ready ? iconSize : ringSize;
  // Rounded up so that the text is not cut: with the ring and a text 80.3 wide, 12 + 13 + 6 + 80.3
  // + 12 = 123.3 becomes 124.
  const qreal width = padding + lead + gap + QFontMetricsF(pillFont()).horizontalAdvance(_text) + padding;
  return QSize(static_cast<int>(std::ceil(width)), pillHeight);
}

void UpdatePill::changeEvent(QEvent* event) {
  // _text holds words already translated, so a new language needs them fetched again.
  if (event->type() == QEvent::LanguageChange) refresh();
  HoverTile::changeEvent(event);
}

void UpdatePill::paintEvent(QPaintEvent* event) {
  if (!isShown()) return;
  HoverTile::paintEvent(event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor accent = Palette::accent();
  const qreal middle = height() / 2.0;
  qreal x = padding;
  if (AppUpdate::state() == UpdateState::ready) {
    MaterialIcon::paint(painter, QStringLiteral("system_update_alt"),
                        fromStart(*this, QRectF(x, middle - iconSize / 2, iconSize, iconSize)), accent);
    x += iconSize;
  } else {
    // A ring of the progress: a faint track, the done share from twelve o'clock clockwise.
    const QRectF ring =
        fromStart(*this, QRectF(x + 1, middle - ringSize / 2 + 1, ringSize - 2, ringSize - 2));
    QColor track = accent;
    track.setAlphaF(0.25f);
    painter.setPen(QPen(track, 2));
    painter.drawEllipse(ring);
    painter.setPen(QPen(accent, 2, Qt::SolidLine, Qt::RoundCap));
    const double share = std::clamp(AppUpdate::progress(), 0.0, 1.0);
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. The start is
    // therefore 90 * 16 and the span negative: a share of 0.25 gives -1440, a quarter turn.
    painter.drawArc(ring, 90 * 16, -static_cast<int>(std::lround(share * 360 * 16)));
    x += ringSize;
  }
  x += gap;
  painter.setFont(pillFont());
  painter.setPen(accent);
  painter.drawText(fromStart(*this, QRectF(x, 0, width() - x - padding + 1, height())),
                   Qt::AlignVCenter | startAligned(*this), _text);
}

}  // namespace zelmor
