/*
 * Shows an on/off value as a sliding knob and reports taps without changing the value itself. A
 * tap reaches nextCheckState(), which passes the negated value to the callback; the caller answers
 * with setValue(), which sets the checked state and starts the tween. The tween repaints the
 * widget as it moves, and paintEvent() takes both the knob's place and the track's colour from
 * that one position.
 */
#include "ui/desktop/kit/d_switch.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/desktop/kit/ds.h"
#include "ui/palette.h"
#include "ui/widgets/box_shadow.h"

namespace zelmor {

namespace {

constexpr qreal knobDiameter = 18;
constexpr qreal trackPadding = 3;

QColor mix(const QColor& from, const QColor& to, qreal t) {
  const auto channel = [t](float a, float b) { return static_cast<float>(a + (b - a) * t); };
  return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                          channel(from.blueF(), to.blueF()), channel(from.alphaF(), to.alphaF()));
}

}  // namespace

DSwitch::DSwitch(bool value, std::function<void(bool)> onChanged, const QString& label, QWidget* parent)
    : QAbstractButton(parent),
      _onChanged(std::move(onChanged)),
      _position(value ? 1 : 0, std::chrono::milliseconds(160), Easing::easeOut, [this] { update(); }) {
  setCheckable(true);
  setChecked(value);
  setText(label);
  setAccessibleName(label);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  const bool enabled = static_cast<bool>(_onChanged);
  setEnabled(enabled);
  setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// The checked state changes at once while the knob takes its time, so value() and knobPosition()
// can disagree during the move.
void DSwitch::setValue(bool value) {
  setChecked(value);
  _position.animateTo(value ? 1 : 0);
  update();
}

void DSwitch::setLabel(const QString& label) {
  if (label == text()) return;
  setText(label);
  setAccessibleName(label);
  updateGeometry();
  update();
}

// Replaces the base class's toggle on a click. If the callback does not call setValue(), the
// switch stays as it was.
void DSwitch::nextCheckState() {
  // The caller owns the value: it hears the wish and sets the value back.
  if (_onChanged) _onChanged(!isChecked());
}

qreal DSwitch::labelWidth() const {
  if (text().isEmpty()) return 0;
  // Rounded up so that the cast to int in sizeHint() cuts nothing: a text of 61.3 gives 62, and
  // the row is then 62 + 10 + 42 = 114 wide.
  return std::ceil(QFontMetricsF(DS::caption().font()).horizontalAdvance(text()));
}

QSize DSwitch::sizeHint() const {
  const qreal label = labelWidth();
  const qreal width = label > 0 ? label + labelGap + trackWidth : trackWidth;
  const qreal height = std::max<qreal>(trackHeight, std::ceil(DS::caption().linePixels()));
  return QSize(static_cast<int>(width), static_cast<int>(height));
}

bool DSwitch::hitButton(const QPoint& position) const {
  return rect().contains(position);
}

QRectF DSwitch::trackRect() const {
  const qreal top = (height() - trackHeight) / 2.0;
  // The track sits at the trailing edge, and the label takes the space before it in reading order.
  const qreal left = isRightToLeft() ? 0 : width() - trackWidth;
  return QRectF(left, top, trackWidth, trackHeight);
}

void DSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF track = trackRect();
  if (!text().isEmpty()) {
    const TextStyle style = DS::caption();
    const qreal label = labelWidth();
    const QRectF labelBox = isRightToLeft() ? QRectF(track.right() + labelGap, 0, label, height())
                                            : QRectF(track.left() - labelGap - label, 0, label, height());
    painter.setFont(style.font());
    // The optional can be read without a check because caption() sets a colour; a style such as
    // title() has none.
    painter.setPen(*style.color);
    painter.drawText(labelBox, Qt::AlignVCenter | (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft), text());
  }
  const qreal position = _position.value();
  QPainterPath trackShape;
  trackShape.addRoundedRect(track, trackHeight / 2.0, trackHeight / 2.0);
  painter.fillPath(trackShape, mix(Palette::toggleOff(), Palette::accent(), position));

  // The knob travels from the start to the end of the track's inside; the start is the right
  // end when the text runs right to left.
  const qreal travel = trackWidth - 2 * trackPadding - knobDiameter;
  // The travel is 42 - 2 * 3 - 18 = 18, so the knob's left edge goes from 3 to 21 within the
  // track, or from 21 to 3 when mirrored.
  const qreal along = isRightToLeft() ? 1 - position : position;
  const QRectF knob(track.left() + trackPadding + travel * along, track.top() + trackPadding, knobDiameter,
                    knobDiameter);
  QPainterPath knobShape;
  knobShape.addEllipse(knob);
  BoxShadow::paint(painter, knobShape, QColor::fromRgbF(0, 0, 0, 0.15f), QPointF(0, 0), 2);
  painter.fillPath(knobShape, QColor(0xFF, 0xFF, 0xFF));
}

}  // namespace zelmor
