#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

namespace zelmor {

// The round flag of the server views, painted into a square box: a circle filled with `surface`
// whose content is clipped to it with anti-aliasing, and an optional 1-pixel `flagRing` border.
class FlagPainter {
public:
  enum class Ring { none, over, under };

  // A flag picture scaled to cover the circle.
  static void paintImage(QPainter& painter, const QRectF& box, const QImage& image, Ring ring);
  // The stand-in for a flag the app has no picture of: a `group` circle with an `ink` border at
  // 12 %, holding the code in `graphite` (Roboto, 13/40 of the diameter, weight 600), or the globe
  // icon when the code is empty.
  static void paintPlaceholder(QPainter& painter, const QRectF& box, const QString& code, Ring ring);
  // The globe icon in `accent` at 0.55 of the diameter on the plain circle.
  static void paintGlobe(QPainter& painter, const QRectF& box, Ring ring);

private:
  // Fills the circle, draws a ring that lies under the content and clips to the circle.
  static void begin(QPainter& painter, const QRectF& box, Ring ring);
  // Lifts the clip and draws a ring that lies over the content.
  static void end(QPainter& painter, const QRectF& box, Ring ring);
};

}  // namespace zelmor
