/*
 * Draws the two stars, each from a pose worked out from the frame alone and two images blended by
 * the frame's lit value. The poses use opposite halves of one wave, so one star shrinks as the
 * other grows.
 */
#include "ui/widgets/globe_dial_stars.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <numbers>

namespace zelmor {

namespace {

bool moving(HeroState state) {
  return state == HeroState::connected || state == HeroState::connecting || state == HeroState::disconnecting;
}

// Loads each path once; a failed load is kept as a null image and not tried again. Use the
// reference before the next call, since an insertion may move the entries.
const QImage& imageAt(const QString& path) {
  static QHash<QString, QImage> images;
  auto it = images.find(path);
  if (it == images.end()) it = images.insert(path, QImage(path));
  return *it;
}

}  // namespace

GlobeDialStars::Pose GlobeDialStars::pose(const GlobeDialFrame& frame, bool top) {
  const double s = frame.size;
  // The top star goes beyond the leading edge, the bottom one beyond the trailing edge.
  const bool left = top != frame.rightToLeft;
  Pose pose;
  // With a side of 300, left to right, the top star's box starts at (-24, 0) and the bottom one's
  // at (284, 260).
  pose.topLeft = QPointF(left ? -0.08 * s : s + 0.08 * s - box, top ? 0 : s - box);
  if (!moving(frame.state)) return pose;
  // At t = 0.9 h is 1: the top star is at 1.12 and 8 degrees, the bottom one at rest.
  const double h = frame.still ? 0 : (std::sin(std::numbers::pi * frame.t / 1.8) + 1) / 2;
  const double p = top ? h : 1 - h;
  pose.scale = 1 + 0.12 * p;
  pose.angle = 8 * p;
  return pose;
}

QString GlobeDialStars::imagePath(bool top, bool lit) {
  return QStringLiteral(":/assets/images/star_%1%2.png")
      .arg(top ? QStringLiteral("up") : QStringLiteral("down"),
           lit ? QStringLiteral("Act") : QStringLiteral("Unct"));
}

void GlobeDialStars::paint(QPainter& painter, const GlobeDialFrame& frame) {
  for (const bool top : {true, false}) {
    const Pose star = pose(frame, top);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The origin goes to the box's centre, so the star turns and grows about its middle.
    painter.translate(star.topLeft + QPointF(box / 2, box / 2));
    painter.rotate(star.angle);
    painter.scale(star.scale, star.scale);
    const QRectF target(-box / 2, -box / 2, box, box);
    const double base = painter.opacity();
    for (const bool lit : {false, true}) {
      const double opacity = lit ? frame.lit : 1 - frame.lit;
      if (opacity <= 0) continue;
      painter.setOpacity(base * opacity);
      painter.drawImage(target, imageAt(imagePath(top, lit)));
    }
    painter.restore();
  }
}

}  // namespace zelmor
