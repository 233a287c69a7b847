/*
 * Paints a button on top of QAbstractButton, which supplies the press and click signals. Options
 * go through applyOptions() into Qt's own properties; refresh() turns the enabled, hovered and
 * pressed flags into animation targets, and paintEvent() draws with the values the animations have
 * reached. contentWidth() and paintEvent() add up the same parts, so a button at its hinted width
 * shows its whole label.
 */
#include "ui/desktop/kit/d_button.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/desktop/kit/desktop_theme.h"
#include "ui/desktop/kit/kbd.h"
#include "ui/palette.h"
#include "ui/widgets/box_shadow.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

namespace {

constexpr qreal horizontalPadding = 18;
constexpr qreal iconGap = 8;
constexpr qreal shortcutGap = 10;

// Multiplies the colour's own alpha: 0.5 with an opacity of 0.28 gives 0.14.
QColor withOpacity(QColor color, qreal opacity) {
  color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
  return color;
}

QColor foregroundOf(DButtonKind kind) {
  switch (kind) {
    case DButtonKind::primary:
      return QColor(0xFF, 0xFF, 0xFF);
    case DButtonKind::soft:
      return Palette::accent();
    case DButtonKind::danger:
      return Palette::coralText();
    case DButtonKind::plain:
      break;
  }
  return Palette::ink();
}

// The box matters for the primary kind, whose gradient is laid across it; the other kinds are flat
// colours.
QBrush backgroundOf(DButtonKind kind, const QRectF& box) {
  switch (kind) {
    case DButtonKind::primary:
      return Palette::accentGradient(box);
    case DButtonKind::soft:
      return Palette::accentTint();
    case DButtonKind::danger:
      return withOpacity(Palette::coral(), Palette::dark() ? 0.16 : 0.12);
    case DButtonKind::plain:
      break;
  }
  return Palette::elevated();
}

}  // namespace

DButton::DButton(Options options, QWidget* parent)
    : QAbstractButton(parent),
      _options(std::move(options)),
      _opacity(1, std::chrono::milliseconds(120), Easing::linear, [this] { update(); }),
      _scale(1, std::chrono::milliseconds(100), Easing::linear, [this] { update(); }) {
  // Focus comes by the Tab key, so a mouse click doesn't move it here.
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover);
  applyOptions();
  // Jumps instead of animating, so a button made disabled doesn't fade on first sight.
  _opacity.jumpTo(isEnabled() ? 1 : disabledOpacity);
  connect(this, &QAbstractButton::pressed, this, [this] { setPressed(true); });
  connect(this, &QAbstractButton::released, this, [this] { setPressed(false); });
  connect(this, &QAbstractButton::clicked, this, [this] {
    // A copy: the action may rebuild this button with new options while it runs.
    const std::function<void()> tap = _options.onTap;
    if (tap) tap();
  });
}

void DButton::setOptions(Options options) {
  _options = std::move(options);
  // Must come before refresh(), which reads the enabled flag set there. The new label, icon or
  // height may also change the size, hence the geometry update.
  applyOptions();
  updateGeometry();
  refresh();
}

void DButton::applyOptions() {
  setText(_options.label);
  setAccessibleName(_options.label);
  setSizePolicy(_options.expand ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The action decides: a button without onTap is disabled, and setting one enables it.
  const bool enabled = static_cast<bool>(_options.onTap);
  setEnabled(enabled);
  setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

qreal DButton::cornerRadius() const {
  // A height of 52 gets radius 18, one of 51 gets 10.
  return _options.height >= 52 ? 18 : 10;
}

QFont DButton::labelFont() const {
  return DesktopTheme::textFont(_options.fontSize, 600);
}

qreal DButton::contentWidth() const {
  qreal width = QFontMetricsF(labelFont()).horizontalAdvance(_options.label);
  // The icon is 4 larger than the font: at size 14 it adds 18 + 8 = 26.
  if (_options.icon) width += _options.fontSize + 4 + iconGap;
  if (_options.shortcut) width += shortcutGap + Kbd::widthFor(*_options.shortcut);
  return width;
}

QSize DButton::sizeHint() const {
  return QSize(static_cast<int>(std::ceil(contentWidth() + 2 * horizontalPadding)), _options.height);
}

QSize DButton::minimumSizeHint() const {
  // A layout may squeeze the button down to its padding of 36; the label is then shortened to fit.
  return QSize(static_cast<int>(2 * horizontalPadding), _options.height);
}

void DButton::enterEvent(QEnterEvent* event) {
  setHovered(true);
  QAbstractButton::enterEvent(event);
}

void DButton::leaveEvent(QEvent* event) {
  setHovered(false);
  // Leaving with the mouse button held ends the pressed look as well.
  setPressed(false);
  QAbstractButton::leaveEvent(event);
}

void DButton::setHovered(bool hovered) {
  _hovered = hovered;
  refresh();
}

void DButton::setPressed(bool pressed) {
  // A disabled button gives no press feedback.
  _pressed = pressed && isEnabled();
  refresh();
}

void DButton::refresh() {
  // Disabled wins over hovered, so a pointer resting on a disabled button doesn't brighten it.
  const qreal opacity = !isEnabled() ? disabledOpacity : _hovered ? hoveredOpacity : 1.0;
  _opacity.animateTo(opacity);
  _scale.animateTo(_pressed ? pressedScale : 1.0);
  update();
}

void DButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The drawn button keeps its own height in a taller widget: 40 in 48 starts at y 4.
  const QRectF area(0, (height() - _options.height) / 2.0, width(), _options.height);
  const QPointF centre = area.center();
  // Moving the origin to the centre and back makes the press shrink towards the middle, not the
  // top left corner.
  painter.translate(centre);
  painter.scale(scale(), scale());
  painter.translate(-centre);
  painter.setOpacity(opacity());

  QPainterPath shape;
  shape.addRoundedRect(area, cornerRadius(), cornerRadius());
  // Painted before the fill, so the shadow lies beneath the button.
  if (_options.kind == DButtonKind::primary && isEnabled()) {
    BoxShadow::paint(painter, shape, withOpacity(Palette::accent(), 0.28), QPointF(0, 6), 18);
  }
  painter.fillPath(shape, backgroundOf(_options.kind, area));

  // One centred row: icon, label (cut to what is left), key cap.
  const QColor foreground = foregroundOf(_options.kind);
  const QFont font = labelFont();
  const QFontMetricsF metrics(font);
  const qreal iconSize = _options.fontSize + 4;
  const qreal iconPart = _options.icon ? iconSize + iconGap : 0;
  const qreal capWidth = _options.shortcut ? Kbd::widthFor(*_options.shortcut) : 0;
  const qreal capPart = _options.shortcut ? shortcutGap + capWidth : 0;
  // At width 200 with a 26 wide icon part and no key cap, the label has 200 - 36 - 26 = 138. Zero
  // is the floor for a button narrower than its fixed parts.
  const qreal room = std::max<qreal>(0, area.width() - 2 * horizontalPadding - iconPart - capPart);
  const QString label = metrics.elidedText(_options.label, Qt::ElideRight, room);
  // The limit keeps the row's sum right even when the ellipsis alone is wider than the room.
  const qreal labelWidth = std::min(room, metrics.horizontalAdvance(label));
  // Half the row lies on each side of the centre: an icon part of 26 and a label of 60 in a width
  // of 200 start at 100 - 43 = 57.
  qreal x = centre.x() - (iconPart + labelWidth + capPart) / 2;
  if (_options.icon) {
    MaterialIcon::paint(painter, *_options.icon, QRectF(x, centre.y() - iconSize / 2, iconSize, iconSize),
                        foreground);
    x += iconPart;
  }
  painter.setFont(font);
  painter.setPen(foreground);
  painter.drawText(QRectF(x, area.top(), labelWidth, area.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
  x += labelWidth;
  if (_options.shortcut) {
    const QRectF capBox(x + shortcutGap, centre.y() - Kbd::capHeight / 2.0, capWidth, Kbd::capHeight);
    Kbd::paint(painter, capBox, *_options.shortcut, _options.kind == DButtonKind::primary);
  }
}

}  // namespace zelmor
