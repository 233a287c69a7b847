/*
 * Checks ImageBlur against the properties of a Gaussian blur and against an exact one computed
 * here in doubles. Disks and bars with clear margins are blurred at several sigmas, then compared
 * by total alpha, symmetry, spread and difference per pixel. The margins come from
 * ImageBlur::reach, so nothing is lost at the borders and the totals stay comparable. Later tests
 * cover the switch between resolutions, the cases without a blur and the device pixel ratio.
 */
#include "ui/widgets/image_blur.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>
#include <vector>

namespace {

using zelmor::ImageBlur;

QImage clearImage(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  // A new QImage of a given size has undefined contents, so it has to be filled before anything is
  // drawn or summed.
  image.fill(Qt::transparent);
  return image;
}

// An opaque disk centred on the middle pixel of an odd square, exactly symmetric.
QImage disk(int side, double radius) {
  QImage image = clearImage(side, side);
  const int centre = side / 2;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      if ((x - centre) * (x - centre) + (y - centre) * (y - centre) <= radius * radius) {
        // setPixel stores the value as it is in a premultiplied image. With alpha 255 the plain
        // and the premultiplied colour are the same, so no conversion is needed.
        image.setPixel(x, y, qRgba(20, 40, 200, 255));
      }
    }
  }
  return image;
}

double alphaSum(const QImage& image) {
  double sum = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x)
      sum += qAlpha(image.pixel(x, y));
  }
  return sum;
}

// The exact Gaussian blur of the alpha channel, in doubles, as the reference.
std::vector<double> gaussianAlpha(const QImage& image, double sigma) {
  const int w = image.width();
  const int h = image.height();
  // At four sigma the weight is about 0.0003 of the peak, so cutting the kernel there does not
  // disturb the comparison.
  const int radius = static_cast<int>(std::ceil(4 * sigma));
  std::vector<double> kernel(2 * radius + 1);
  double total = 0;
  for (int i = -radius; i <= radius; ++i)
    total += kernel[i + radius] = std::exp(-i * i / (2 * sigma * sigma));
  // Scaled to a sum of 1, so that a flat area keeps its alpha.
  for (double& k : kernel)
    k /= total;
  std::vector<double> source(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      source[y * w + x] = qAlpha(image.pixel(x, y));
  }
  // A Gaussian splits into a pass along the rows and one down the columns, which costs two short
  // sums per pixel in place of a square one.
  std::vector<double> across(source.size());
  std::vector<double> result(source.size());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double sum = 0;
      for (int i = -radius; i <= radius; ++i) {
        // Samples outside the image are skipped without rescaling the weights, so the outside
        // counts as fully transparent.
        if (x + i >= 0 && x + i < w) sum += kernel[i + radius] * source[y * w + x + i];
      }
      across[y * w + x] = sum;
    }
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double sum = 0;
      for (int i = -radius; i <= radius; ++i) {
        if (y + i >= 0 && y + i < h) sum += kernel[i + radius] * across[(y + i) * w + x];
      }
      result[y * w + x] = sum;
    }
  }
  return result;
}

TEST(ImageBlur, ABlurRadiusBecomesASigma) {
  EXPECT_DOUBLE_EQ(ImageBlur::sigmaForRadius(12), 0.57735 * 12 + 0.5);
  EXPECT_DOUBLE_EQ(ImageBlur::sigmaForRadius(2), 0.57735 * 2 + 0.5);
  // Radius 0 must give exactly 0 and not the 0.5 that the formula adds, as a sigma of 0 is what
  // leaves an image unblurred.
  EXPECT_EQ(ImageBlur::sigmaForRadius(0), 0.0);
  // This is the sigma of radius 12: 0.57735 x 12 + 0.5. Three times it is 22.28, just under the
  // reach of 23.
  EXPECT_EQ(ImageBlur::reach(7.4282), 23);
}

// Carries the sigma, so each TEST_P below runs once for every value in the list at the
// instantiation.
class ImageBlurSigma : public ::testing::TestWithParam<double> {};

TEST_P(ImageBlurSigma, IsSymmetricKeepsTheSumAndStaysPremultiplied) {
  const double sigma = GetParam();
  // Odd, so the disk has a middle pixel. The disk's radius is 12, which leaves 4 clear pixels
  // beyond the reach on each side; for sigma 7.4282 the side is 2 x (23 + 16) + 1 = 79.
  const int side = 2 * (ImageBlur::reach(sigma) + 16) + 1;
  const QImage source = disk(side, 12);
  const QImage blurred = ImageBlur::blurred(source, sigma);
  ASSERT_EQ(blurred.size(), source.size());
  EXPECT_NEAR(alphaSum(blurred), alphaSum(source), alphaSum(source) * 0.01);
  int worst = 0;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const QRgb p = blurred.pixel(x, y);
      // No channel of a premultiplied pixel may exceed its alpha. Blue is the disk's strongest
      // channel, so it would be the first to break this through rounding.
      ASSERT_LE(qBlue(p), qAlpha(p));
      const int a = qAlpha(p);
      // Mirrored left to right, top to bottom, and with the axes swapped. The last one catches row
      // and column passes that treat the image differently.
      for (const QRgb mirror :
           {blurred.pixel(side - 1 - x, y), blurred.pixel(x, side - 1 - y), blurred.pixel(y, x)}) {
        worst = std::max(worst, std::abs(a - qAlpha(mirror)));
      }
    }
  }
  EXPECT_LE(worst, 1) << "mirrored and transposed pixels agree";
  const int edge = qAlpha(blurred.pixel(side / 2 + 12, side / 2));
  EXPECT_GT(edge, 10) << "the disk's edge is soft";
  EXPECT_LT(edge, 200);
}

TEST_P(ImageBlurSigma, SpreadsByAboutSigma) {
  const double sigma = GetParam();
  // A tall bar: its profile across is a line blurred once.
  const int bar = sigma < 4 ? 4 : 16;
  const int width = 2 * (ImageBlur::reach(sigma) + 8) + bar;
  // The height leaves more than 4.5 sigma above and below the middle row. The blur down the
  // columns then changes nothing there, and the row shows the blur across alone.
  QImage source = clearImage(width, 9 * static_cast<int>(std::ceil(sigma)) + 40);
  // The unnamed painter is destroyed at the end of the statement, so painting is finished before
  // the image is read.
  QPainter(&source).fillRect(QRect((width - bar) / 2, 0, bar, source.height()), Qt::black);
  const QImage blurred = ImageBlur::blurred(source, sigma);
  const int row = blurred.height() / 2;
  // The width is even, so the centre falls between two pixels.
  const double centre = (width - 1) / 2.0;
  double weight = 0;
  double moment = 0;
  for (int x = 0; x < width; ++x) {
    const double a = qAlpha(blurred.pixel(x, row));
    weight += a;
    moment += a * (x - centre) * (x - centre);
  }
  // The variance of equally weighted pixels in a row: 255 / 12 = 21.25 for a bar of 16. Variances
  // add under a blur, so taking the bar's own away leaves sigma squared.
  const double barVariance = (bar * bar - 1) / 12.0;
  EXPECT_NEAR(std::sqrt(moment / weight - barVariance), sigma, sigma * 0.05);
}

TEST_P(ImageBlurSigma, IsCloseToAGaussian) {
  const double sigma = GetParam();
  const int side = 2 * (ImageBlur::reach(sigma) + 24) + 1;
  const QImage source = disk(side, 24);
  const QImage blurred = ImageBlur::blurred(source, sigma);
  const std::vector<double> reference = gaussianAlpha(source, sigma);
  double worst = 0;
  double total = 0;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const double difference = std::abs(qAlpha(blurred.pixel(x, y)) - reference[y * side + x]);
      worst = std::max(worst, difference);
      total += difference;
    }
  }
  // Three boxes are not quite a Gaussian: their peak is a little lower, their tails shorter.
  EXPECT_LE(worst, 0.03 * 255);
  EXPECT_LE(total / (side * side), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Sigmas, ImageBlurSigma, ::testing::Values(2.0, 4.0, 7.4282, 12.0, 20.0),
                         [](const auto& info) {
                           // Test names may not hold a dot, so 7.4282 becomes sigma742. Two sigmas
                           // with the same first two decimals would clash.
                           return "sigma" + std::to_string(static_cast<int>(info.param * 100));
                         });

// Blurs from sigma 8 on run at 1 / floor(sigma / 4) of the resolution: a hair either side of each
// step runs at two resolutions and must look the same.
TEST(ImageBlur, ReducedResolutionLooksLikeFullResolution) {
  // Below 8 the blur runs at full resolution. At 8, 12 and 16 the divisor becomes 2, 3 and 4, and
  // 0.001 less stays on the one before. So small a change in sigma is itself invisible, so what
  // differs comes from the resolution.
  for (const double step : {8.0, 12.0, 16.0}) {
    const int side = 2 * (ImageBlur::reach(step) + 24) + 1;
    const QImage source = disk(side, 20);
    const QImage finer = ImageBlur::blurred(source, step - 0.001);
    const QImage coarser = ImageBlur::blurred(source, step);
    int worst = 0;
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x)
        worst = std::max(worst, std::abs(qAlpha(finer.pixel(x, y)) - qAlpha(coarser.pixel(x, y))));
    }
    EXPECT_LE(worst, 2) << "at sigma " << step;
  }
}

TEST(ImageBlur, NoBlurKeepsTheImage) {
  const QImage source = disk(41, 10);
  EXPECT_EQ(ImageBlur::blurred(source, 0), source);
  // A null image has no pixels to work on and must come back null, even with a sigma that asks for
  // a blur.
  EXPECT_TRUE(ImageBlur::blurred(QImage(), 4).isNull());
}

TEST(ImageBlur, KeepsTheDevicePixelRatio) {
  QImage source = disk(81, 10);
  source.setDevicePixelRatio(2);
  // Sigma 9 runs at half resolution, so the ratio has to survive the scaling down and back up.
  EXPECT_EQ(ImageBlur::blurred(source, 9).devicePixelRatio(), 2.0);
}

}  // namespace
