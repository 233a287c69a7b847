/*
 * Wraps a content widget in a surface that reacts to the pointer and fades between three
 * backgrounds. Pointer events and setSelected() change the flags, look() turns these into one
 * look, and refreshLook() starts a fade from _from to _to when that look differs. The colours are
 * worked out in background() at paint time, so the fade stores looks and not colours. Taps are
 * tracked apart from this, through _pressed.
 */
#include "ui/desktop/kit/hover_tile.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/palette.h"

namespace zelmor {

namespace {

QColor withOpacity(QColor color, qreal opacity) {
  color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
  return color;
}

// A straight mix in premultiplied terms, so a fade from transparent does not pass through black.
QColor mix(const QColor& from, const QColor& to, qreal t) {
  const auto channel = [t](qreal a, qreal b) { return a + (b - a) * t; };
  const qreal alpha = channel(from.alphaF(), to.alphaF());
  // Leaves early to avoid a division by zero when both ends are transparent.
  if (alpha <= 0) return QColor(0, 0, 0, 0);
  const auto colour = [&](qreal a, qreal b) {
    // Each channel is weighted by its alpha and divided by the mixed alpha. From transparent to
    // white at 0.07, halfway gives alpha 0.035 and 0.035 / 0.035 = 1, so the veil stays white. The
    // clamp catches rounding errors.
    return std::clamp(channel(a * from.alphaF(), b * to.alphaF()) / alpha, 0.0, 1.0);
  };
  return QColor::fromRgbF(static_cast<float>(colour(from.redF(), to.redF())),
                          static_cast<float>(colour(from.greenF(), to.greenF())),
                          static_cast<float>(colour(from.blueF(), to.blueF())), static_cast<float>(alpha));
}

}  // namespace

HoverTile::HoverTile(Options options, QWidget* parent)
    : QWidget(parent),
      _options(std::move(options)),
      _blend(1, std::chrono::milliseconds(120), Easing::linear, [this] { update(); }) {
  setAttribute(Qt::WA_Hover);
  setCursor(_options.onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(_options.padding);
  layout->setSpacing(0);
  // Both ends start at the current look, so a tile that is created selected shows it without a
  // fade.
  _from = _to = look();
}

// Pass a new widget or null, not the current content, because the old one is deleted. The deletion
// is deferred, so a handler inside the old content may call this.
void HoverTile::setContent(QWidget* content) {
  if (_content) {
    layout()->removeWidget(_content);
    _content->deleteLater();
  }
  _content = content;
  if (_content) layout()->addWidget(_content);
}

void HoverTile::setSelected(bool selected) {
  _options.selected = selected;
  refreshLook();
}

void HoverTile::setSelectedColor(std::optional<QColor> color) {
  _options.selectedColor = color;
  // The look stays the same, so there is no fade; the next paint reads the new colour.
  update();
}

HoverTile::Look HoverTile::look() const {
  // Selection wins over hover, so the pointer does not change the background of a selected tile.
  if (_options.selected) return Look::selected;
  return _hovered ? Look::hovered : Look::none;
}

QColor HoverTile::colorOf(Look look) const {
  switch (look) {
    case Look::selected:
      return _options.selectedColor ? *_options.selectedColor : Palette::accentTint();
    case Look::hovered:
      return Palette::dark() ? QColor::fromRgbF(1, 1, 1, 0.07f) : withOpacity(Palette::ink(), 0.05);
    case Look::none:
      break;
  }
  return QColor(0, 0, 0, 0);
}

QColor HoverTile::background() const {
  return mix(colorOf(_from), colorOf(_to), _blend.value());
}

void HoverTile::refreshLook() {
  const Look next = look();
  if (next != _to) {
    // Fade from whatever shows now: the old look when the last fade is over.
    _from = _blend.isRunning() ? _from : _to;
    _to = next;
    // The tween rests at 1 after a fade and must go back to 0 before it can run again.
    _blend.jumpTo(0);
    _blend.animateTo(1);
  }
  update();
}

void HoverTile::setHovered(bool hovered) {
  if (hovered == _hovered) return;
  _hovered = hovered;
  // The flag and the look are updated before the signal, so listeners that ask isHovered() get the
  // new state.
  refreshLook();
  emit hoveredChanged(hovered);
}

void HoverTile::enterEvent(QEnterEvent* event) {
  setHovered(true);
  QWidget::enterEvent(event);
}

void HoverTile::leaveEvent(QEvent* event) {
  setHovered(false);
  // Forgets a press in progress, so a release that comes after the leave is no tap.
  _pressed = false;
  QWidget::leaveEvent(event);
}

// The base handler is not called, since it would ignore the event and pass it on to the parent.
void HoverTile::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton && _options.onSecondaryTapDown) {
    _options.onSecondaryTapDown(event->position().toPoint());
    return;
  }
  _pressed = event->button() == Qt::LeftButton;
}

void HoverTile::mouseReleaseEvent(QMouseEvent* event) {
  const bool tap =
      _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  // Cleared before the action runs, and no member is touched after it.
  _pressed = false;
  if (tap && _options.onTap) _options.onTap();
}

void HoverTile::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && _options.onDoubleTap) {
    // The first click has already run onTap by now. _pressed stays false, so the release that
    // follows does not run it again.
    _options.onDoubleTap();
    return;
  }
  // Without a double-tap action the second click is one more press.
  mousePressEvent(event);
}

void HoverTile::paintEvent(QPaintEvent*) {
  const QColor colour = background();
  if (colour.alpha() == 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), _options.radius, _options.radius);
  painter.fillPath(shape, colour);
}

}  // namespace zelmor
