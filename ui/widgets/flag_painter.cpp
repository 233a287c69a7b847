/*
 * Paints round flags as a background, a content and an optional ring. The public methods run
 * begin, draw their content inside the clip and run end; begin saves the painter's state and end
 * restores it, so the two must stay paired, with no return between them.
 */
#include "ui/widgets/flag_painter.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/fonts.h"
#include "ui/palette.h"
#include "ui/widgets/flag_image.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

namespace {

QColor withOpacity(QColor color, qreal opacity) {
  color.setAlphaF(color.alphaF() * opacity);
  return color;
}

// The inset of half the pen's width keeps the line within the box: in a 40 box it is centred on
// 0.5 and 39.5. The pen and the empty brush stay set afterwards.
void strokeRing(QPainter& painter, const QRectF& box, const QColor& color) {
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(color, 1));
  painter.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
}

void paintGlobeIcon(QPainter& painter, const QRectF& box) {
  const qreal size = box.width() * 0.55;
  const QRectF icon(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
  MaterialIcon::paint(painter, QStringLiteral("public"), icon, Palette::accent());
}

}  // namespace

void FlagPainter::begin(QPainter& painter, const QRectF& box, Ring ring) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Palette::surface());
  painter.drawEllipse(box);
  if (ring == Ring::under) strokeRing(painter, box, Palette::flagRing());
  QPainterPath circle;
  circle.addEllipse(box);
  // Replaces the clip the caller had, until end restores the painter.
  painter.setClipPath(circle);
}

void FlagPainter::end(QPainter& painter, const QRectF& box, Ring ring) {
  // Must come before the ring, whose outer edge the circle's clip would otherwise cut a second
  // time.
  painter.setClipping(false);
  if (ring == Ring::over) strokeRing(painter, box, Palette::flagRing());
  painter.restore();
}

void FlagPainter::paintImage(QPainter& painter, const QRectF& box, const QImage& image, Ring ring) {
  begin(painter, box, ring);
  // A null image draws nothing and leaves the plain circle.
  FlagImage::paintCovering(painter, image, box);
  end(painter, box, ring);
}

void FlagPainter::paintPlaceholder(QPainter& painter, const QRectF& box, const QString& code, Ring ring) {
  begin(painter, box, ring);
  // begin may have left the ring's pen set.
  painter.setPen(Qt::NoPen);
  painter.setBrush(Palette::group());
  painter.drawEllipse(box);
  strokeRing(painter, box, withOpacity(Palette::ink(), 0.12));
  if (code.isEmpty()) {
    paintGlobeIcon(painter, box);
  } else {
    QFont font(Fonts::placeholderFamily());
    // A box of 40 gives 13, one of 24 gives 7.8 and so 8; the floor of 1 is there because Qt
    // refuses smaller pixel sizes.
    font.setPixelSize(std::max(1, qRound(box.width() * 13 / 40)));
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(Palette::graphite());
    painter.drawText(box, Qt::AlignCenter, code);
  }
  end(painter, box, ring);
}

void FlagPainter::paintGlobe(QPainter& painter, const QRectF& box, Ring ring) {
  begin(painter, box, ring);
  paintGlobeIcon(painter, box);
  end(painter, box, ring);
}

}  // namespace zelmor
