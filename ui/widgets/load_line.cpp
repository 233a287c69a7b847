/*
 * Draws a server's load as an icon with a title and a track filled to a fraction. setLoad drives
 * two tweens, _fill for the length and _mix for the blend between two colour roles, and paintEvent
 * reads both as they stand. The size hints and the track take the caption's room from
 * captionWidth, which has to match what paintEvent lays out.
 */
#include "ui/widgets/load_line.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/fonts.h"
#include "ui/widgets/color_blend.h"
#include "ui/widgets/easing.h"
#include "ui/widgets/material_icon.h"
#include "ui/widgets/server_load_looks.h"

namespace zelmor {

namespace {

// Without a load the fill still needs a colour for the runs to blend with, so it fades to ink at
// opacity 0.
QColor transparentInk() {
  return ColorBlend::withOpacity(Palette::ink(), 0);
}

}  // namespace

// fillRole reads _load and _pending, so the class must declare them before _fromColor and
// _toColor: members are initialised in order of declaration. Both tweens start at their targets,
// so the first view doesn't move.
LoadLine::LoadLine(std::optional<ServerLoad> load, std::optional<double> fraction, bool pending,
                   QWidget* parent)
    : QWidget(parent),
      _load(load),
      _fraction(fraction),
      _pending(pending),
      _fill(targetFraction(fraction, pending), duration, &Easing::linear, [this] { update(); }),
      _mix(1, duration, &Easing::linear, [this] { update(); }),
      _fromColor(fillRole()),
      _toColor(fillRole()) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Pending overrides the fraction. Otherwise 0.02 and a missing fraction both give 0.06, so the
// fill keeps a visible stub, and 1.4 gives 1. NaN is replaced first because std::clamp would pass
// it through.
double LoadLine::targetFraction(std::optional<double> fraction, bool pending) {
  if (pending) return 0.3;
  const double value = fraction.value_or(0);
  // Not a number counts as no load.
  return std::clamp(std::isnan(value) ? 0.0 : value, 0.06, 1.0);
}

ColorRole LoadLine::fillRole() const {
  if (_pending) return [] { return ColorBlend::withOpacity(Palette::ink(), 0.15); };
  if (!_load) return &transparentInk;
  // The role keeps its own copy, as it can still be the start of a run after _load has changed.
  const ServerLoad load = *_load;
  return [load] { return ServerLoadLooks::tint(load); };
}

void LoadLine::setLoad(std::optional<ServerLoad> load, std::optional<double> fraction, bool pending) {
  if (load == _load && fraction == _fraction && pending == _pending) return;
  // A new fraction alone moves the length and leaves a colour run undisturbed.
  const bool colourChanges = load != _load || pending != _pending;
  if (colourChanges) {
    // The new run starts from the colour of this moment, still read from the palette when painted.
    const ColorRole from = _fromColor;
    // Both roles are copied, since the blend built from them is stored in _fromColor itself.
    const ColorRole to = _toColor;
    const double at = std::clamp(_mix.value(), 0.0, 1.0);
    // A finished run passes on its end colour alone, so blends nest only while runs are
    // interrupted. One stopped at 0.4 starts the next from a mix at 0.4 between its two colours.
    if (at >= 1) {
      _fromColor = to;
    } else {
      _fromColor = [from, to, at] { return ColorBlend::mixed(from(), to(), at); };
    }
  }
  _load = load;
  _fraction = fraction;
  _pending = pending;
  _fill.animateTo(targetFraction(fraction, pending));
  if (colourChanges) {
    // This has to follow the assignments above, because fillRole reads the new _load and _pending.
    _toColor = fillRole();
    _mix.jumpTo(0);
    _mix.animateTo(1);
  }
  updateGeometry();
  update();
}

QColor LoadLine::fillColor() const {
  return ColorBlend::mixed(_fromColor(), _toColor(), _mix.value());
}

QFont LoadLine::titleFont() {
  QFont font(Fonts::textFamily());
  font.setPixelSize(12);
  font.setWeight(QFont::DemiBold);
  return font;
}

qreal LoadLine::captionWidth() const {
  // showsCaption may be true only with a load, since _load is dereferenced below.
  if (!showsCaption()) return 0;
  return iconSize + iconGap + QFontMetricsF(titleFont()).horizontalAdvance(ServerLoadLooks::title(*_load)) +
         titleGap;
}

QSize LoadLine::sizeHint() const {
  // The preferred width leaves the track 80 beside the caption, the minimum width 20.
  return QSize(static_cast<int>(std::ceil(captionWidth())) + 80, height);
}

QSize LoadLine::minimumSizeHint() const {
  return QSize(static_cast<int>(std::ceil(captionWidth())) + 20, height);
}

QRectF LoadLine::trackRect() const {
  const qreal caption = captionWidth();
  // A widget narrower than its caption gets a track of width 0, not a negative one.
  const qreal trackWidth = std::max(0.0, width() - caption);
  const qreal x = layoutDirection() == Qt::RightToLeft ? 0 : caption;
  return QRectF(x, (height - trackHeight) / 2, trackWidth, trackHeight);
}

void LoadLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool mirrored = layoutDirection() == Qt::RightToLeft;
  const auto startAt = [this, mirrored](qreal x, qreal w) { return mirrored ? width() - x - w : x; };

  if (showsCaption()) {
    const QColor text = ServerLoadLooks::textColor(*_load);
    MaterialIcon::paint(painter, QStringLiteral("people"),
                        QRectF(startAt(0, iconSize), (height - iconSize) / 2, iconSize, iconSize), text);
    const QFont font = titleFont();
    const QString title = ServerLoadLooks::title(*_load);
    const qreal titleWidth = QFontMetricsF(font).horizontalAdvance(title);
    const qreal lineHeight = 1.1 * font.pixelSize();
    painter.setFont(font);
    painter.setPen(text);
    // The spare pixel and TextDontClip keep rounding from cutting the last letter.
    painter.drawText(QRectF(startAt(iconSize + iconGap, titleWidth), (height - lineHeight) / 2,
                            titleWidth + 1, lineHeight),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, title);
  }

  if (!showsTrack()) return;
  const QRectF track = trackRect();
  painter.setPen(Qt::NoPen);
  painter.setBrush(ColorBlend::withOpacity(Palette::ink(), 0.08));
  painter.drawRoundedRect(track, trackRadius, trackRadius);
  const qreal fillWidth = track.width() * std::clamp(fillFraction(), 0.0, 1.0);
  // Right to left the fill grows from the right end: on a track from 0 to 100, a fraction of 0.3
  // starts at 70.
  const QRectF fill(mirrored ? track.right() - fillWidth : track.left(), track.top(), fillWidth,
                    track.height());
  painter.setBrush(fillColor());
  painter.drawRoundedRect(fill, trackRadius, trackRadius);
}

}  // namespace zelmor
