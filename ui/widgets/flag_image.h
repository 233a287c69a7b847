#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace zelmor {

// Flag pictures at the size they are drawn: the carried assets, and the bytes of a server's flag
// that came from the network. Network bytes are decoded through QImageReader straight to the drawn
// size under an allocation limit on the picture their header claims, so a small file that claims a
// huge picture is refused before it is decoded; bytes whose size cannot be read are no picture.
// PNG, JPEG and WEBP decode.
class FlagImage {
public:
  // The largest picture taken, in megabytes of 32-bit pixels.
  static constexpr int allocationLimitMegabytes = 4;

  // The picture scaled to cover a `side` × `side` square (its shorter side equal to `side`, its
  // aspect ratio kept); a null image for bytes that do not decode.
  static QImage decode(const QByteArray& bytes, int side);
  // The carried flag of `code` covering a `side` square, decoded once per code and side; null for
  // a code without a carried flag.
  static QImage asset(const QString& code, int side);

  // The device pixel ratio that a painter paints at; a widget rendered into an image reports its
  // window's, so the ratio is read from the device the painter really draws on.
  static qreal pixelRatio(QPainter& painter);
  // Draws a picture centred on the square `box`, scaled to cover it.
  static void paintCovering(QPainter& painter, const QImage& image, const QRectF& box);
};

}  // namespace zelmor
