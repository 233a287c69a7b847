#pragma once

#include <QImage>

namespace zelmor {

// A Gaussian blur made of three box passes per axis (boxes with fractional ends, so their
// variances add up to sigma² exactly). Large blurs run at a reduced resolution and
// are scaled back, which costs a fraction of the time and looks the same, since a blurred image
// holds no fine detail. Everything outside the image counts as transparent: leave `reach` pixels
// of clear margin around what is blurred.
class ImageBlur {
public:
  // The Gaussian sigma of a shadow's blur radius.
  static double sigmaForRadius(double radius) { return radius > 0 ? 0.57735 * radius + 0.5 : 0; }
  // How far a blur of `sigma` visibly spreads, in pixels.
  static int reach(double sigma);

  // `image` (any format; the result is premultiplied ARGB of the same size and device pixel
  // ratio) blurred by `sigma`, given in the image's own pixels.
  static QImage blurred(const QImage& image, double sigma);
};

}  // namespace zelmor
