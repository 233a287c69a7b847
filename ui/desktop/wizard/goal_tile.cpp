/*
 * Paints a selectable tile in layers: a plain background, the base tile's own painting, the
 * selection border, then the badge, icon and texts. One tween between 0 and 1 drives both the
 * background's fade-out and the border's fade-in. setChosen moves that tween together with the
 * base's selected state, so both must be changed through it to stay in step.
 */
#include "ui/desktop/wizard/goal_tile.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>

#include "l10n/strings.h"
#include "ui/desktop/kit/desktop_theme.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/wizard/mirrored.h"
#include "ui/palette.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

namespace {

constexpr qreal padding = 12;
constexpr qreal squareRadius = 8;
constexpr qreal borderWidth = 1.5;

// The base class is constructed before the tile's own members, so its options are put together in
// a free function that needs no tile.
HoverTile::Options tileOptions(bool selected, std::function<void()> onTap) {
  HoverTile::Options options;
  options.onTap = std::move(onTap);
  options.selected = selected;
  options.radius = GoalTile::tileRadius;
  return options;
}

// The text in lines of `width`, at most `lines`, the last one cut with an ellipsis when more
// would follow.
QStringList wrapped(const QString& text, const QFont& font, qreal width, int lines) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  QStringList result;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    // The last allowed line takes all the remaining text, not just what the layout fits on it;
    // otherwise the elision could not tell that more follows. With two lines, the first comes from
    // the layout and the second from this rest.
    if (result.size() == lines - 1) {
      const QString rest = text.mid(line.textStart());
      // The rest may span several layout lines, so its whitespace runs, line breaks included,
      // become single spaces. A rest that fits comes back without an ellipsis.
      result.append(QFontMetricsF(font).elidedText(rest.simplified(), Qt::ElideRight, width));
      break;
    }
    result.append(text.mid(line.textStart(), line.textLength()).trimmed());
  }
  layout.endLayout();
  return result;
}

}  // namespace

GoalTile::GoalTile(VpnGoal goal, bool selected, std::function<void()> onTap, QWidget* parent)
    : HoverTile(tileOptions(selected, std::move(onTap)), parent),
      _goal(goal),
      _border(selected ? 1 : 0, change, Easing::easeOut, [this] { update(); }) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setAccessibleName(Strings::text(vpn_goal::titleKey(goal)));
}

QString GoalTile::glyphOf(VpnGoal goal) {
  switch (goal) {
    case VpnGoal::wifi:
      return QStringLiteral("wifi");
    case VpnGoal::streaming:
      return QStringLiteral("tv");
    case VpnGoal::gaming:
      return QStringLiteral("sports_esports");
    case VpnGoal::unblock:
      return QStringLiteral("lock_open");
    case VpnGoal::travel:
      return QStringLiteral("flight");
    case VpnGoal::privacy:
      break;
  }
  // Reached by privacy. With no default case in the switch, compilers can warn when a new goal is
  // not handled.
  return QStringLiteral("visibility_off");
}

int GoalTile::heightForWidth(int width) const {
  // A width of 180 gives 180 / 1.65 = 109.09, rounded to 109.
  return static_cast<int>(std::lround(width / aspect));
}

void GoalTile::setChosen(bool chosen) {
  setSelected(chosen);
  _border.animateTo(chosen ? 1 : 0);
}

void GoalTile::paintEvent(QPaintEvent* event) {
  const QRectF box(rect());
  {
    // The plain tile background under the hover veil, giving way to the tint as the tile is chosen.
    QPainter plate(this);
    plate.setRenderHint(QPainter::Antialiasing);
    QColor plain = Palette::elevated();
    // Scales the colour's own alpha instead of replacing it: with the border at 0.25 the plain
    // colour keeps 75 % of its alpha.
    plain.setAlphaF(static_cast<float>(plain.alphaF() * (1 - _border.value())));
    QPainterPath shape;
    shape.addRoundedRect(box, tileRadius, tileRadius);
    plate.fillPath(shape, plain);
  }
  // The first painter ended with its scope. A widget can have only one active painter, so it must
  // be gone before the base paints, and the next one opens only after that.
  HoverTile::paintEvent(event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (const qreal shown = _border.value(); shown > 0) {
    QColor border = Palette::accent();
    border.setAlphaF(static_cast<float>(shown));
    painter.setPen(QPen(border, borderWidth));
    painter.setBrush(Qt::NoBrush);
    // A stroke is centred on its path. Moving the path in by 0.75 keeps the whole 1.5 inside the
    // widget, and the radius shrinks to 11.25 so the outer edge still follows the tile's corner of
    // 12.
    const qreal half = borderWidth / 2;
    painter.drawRoundedRect(box.adjusted(half, half, -half, -half), tileRadius - half, tileRadius - half);
  }

  const QRectF badge = mirrored(*this, QRectF(padding, padding, square, square));
  QPainterPath plate;
  plate.addRoundedRect(badge, squareRadius, squareRadius);
  painter.fillPath(plate, QColor::fromRgba(vpn_goal::colour(_goal)));
  // The inset of 6 on each side leaves an 18-pixel icon in the 30-pixel badge.
  MaterialIcon::paint(painter, glyphOf(_goal), badge.adjusted(6, 6, -6, -6), QColor(0xFF, 0xFF, 0xFF));

  const qreal room = box.width() - 2 * padding;
  const QFont titleFont = DesktopTheme::textFont(13, 600);
  const QFont subtitleFont = DesktopTheme::textFont(11, 400);
  const qreal subtitleLine = 11 * 1.35;
  const QStringList subtitle = wrapped(Strings::text(vpn_goal::subtitleKey(_goal)), subtitleFont, room, 2);
  // The texts are placed from the bottom up. At height 121 with two subtitle lines of 14.85, the
  // subtitle starts at 121 - 12 - 29.7 = 79.3 and the title sits directly above; with one line
  // both move down by 14.85.
  qreal y = box.height() - padding - subtitle.size() * subtitleLine;
  const qreal titleLine = 13 * 1.35;
  painter.setFont(titleFont);
  painter.setPen(Palette::ink());
  // The text box has the same margin on both sides, so unlike the badge it needs no mirroring; the
  // leading alignment follows the direction.
  painter.drawText(
      QRectF(padding, y - titleLine, room, titleLine), Qt::AlignVCenter | Qt::AlignLeading,
      QFontMetricsF(titleFont).elidedText(Strings::text(vpn_goal::titleKey(_goal)), Qt::ElideRight, room));
  painter.setFont(subtitleFont);
  painter.setPen(Palette::textSecondary());
  for (const QString& line : subtitle) {
    painter.drawText(QRectF(padding, y, room, subtitleLine), Qt::AlignVCenter | Qt::AlignLeading, line);
    y += subtitleLine;
  }
}

}  // namespace zelmor
