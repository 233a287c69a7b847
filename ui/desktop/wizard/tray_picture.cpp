/*
 * Draws a still strip in which places() is the single source of geometry: paintEvent paints the
 * chevron, the box, the Wi-Fi icon and the time from it, and resizeEvent centres the mascot in the
 * same box. The mascot is a child widget, so it appears on top of what the strip paints.
 */
#include "ui/desktop/wizard/tray_picture.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "core/runtime/clock.h"
#include "l10n/app_language.h"
#include "ui/desktop/kit/desktop_theme.h"
#include "ui/palette.h"
#include "ui/widgets/mascot.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

namespace {

constexpr qreal radius = 8;
constexpr qreal padding = 14;
constexpr qreal icon = 18;
constexpr qreal gap = 14;
constexpr qreal box = 26;
constexpr qreal boxRadius = 5;
constexpr qreal border = 1.5;

// Shared by the measuring in places() and the drawing in paintEvent; with two different fonts the
// time could be cut or drift from its neighbours.
QFont timeFont() {
  return DesktopTheme::textFont(12, 500);
}

}  // namespace

TrayPicture::TrayPicture(QWidget* parent)
    : QWidget(parent),
      _time(AppLanguage::locale().toString(Clock::current().now().time(), QLocale::ShortFormat)) {
  setFixedHeight(stripHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _mascot = new Mascot(MascotMood::happy, false, this);
  _mascot->setAttribute(Qt::WA_TransparentForMouseEvents);
  _mascot->setFixedSize(mascotSide, mascotSide);
}

// Works from the right edge inwards, since the time's width varies with the locale. In a 300-pixel
// strip with a 40-pixel time, the time starts at 246, the Wi-Fi icon at 214, the box at 174 and
// the chevron at 142.
TrayPicture::Places TrayPicture::places() const {
  const qreal right = width() - padding;
  const qreal middle = height() / 2.0;
  const qreal timeWidth = QFontMetricsF(timeFont()).horizontalAdvance(_time);
  Places p;
  p.time = QRectF(right - timeWidth, 0, timeWidth, height());
  p.wifi = QRectF(p.time.left() - gap - icon, middle - icon / 2, icon, icon);
  p.box = QRectF(p.wifi.left() - gap - box, middle - box / 2, box, box);
  p.chevron = QRectF(p.box.left() - gap - icon, middle - icon / 2, icon, icon);
  return p;
}

void TrayPicture::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QRectF square = places().box;
  // In that example the box's centre is (187, 20), which puts the 18-pixel mascot at (178, 11).
  _mascot->move(static_cast<int>(square.center().x() - mascotSide / 2.0),
                static_cast<int>(square.center().y() - mascotSide / 2.0));
}

void TrayPicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath strip;
  strip.addRoundedRect(QRectF(rect()), radius, radius);
  painter.fillPath(strip, Palette::accentTint());
  const Places p = places();
  MaterialIcon::paint(painter, QStringLiteral("expand_less"), p.chevron, Palette::ink());
  painter.setPen(QPen(Palette::accent(), border));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(p.box.adjusted(border / 2, border / 2, -border / 2, -border / 2), boxRadius,
                          boxRadius);
  MaterialIcon::paint(painter, QStringLiteral("wifi"), p.wifi, Palette::ink());
  painter.setFont(timeFont());
  painter.setPen(Palette::ink());
  painter.drawText(p.time, Qt::AlignVCenter | Qt::AlignRight, _time);
}

}  // namespace zelmor
