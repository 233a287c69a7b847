#include "ui/widgets/picked_check.h"

#include <gtest/gtest.h>

#include "tests/ui/theme_guard.h"
#include "tests/ui/widget_image.h"
#include "ui/fonts.h"
#include "ui/palette.h"

namespace {

using zelmor::AppTheme;
using zelmor::Palette;
using zelmor::PickedCheck;
using zelmor::testing::ThemeGuard;
using zelmor::testing::widgetImage;

// Pixels of the image that are white or nearly so.
int whitePixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      count += qAlpha(p) == 255 && qRed(p) > 235 && qGreen(p) > 235 && qBlue(p) > 235;
    }
  }
  return count;
}

TEST(PickedCheck, IsAnAccentGradientCircleWithAHeavyWhiteCheck) {
  zelmor::Fonts::install();
  ThemeGuard guard;
  for (const AppTheme::Choice choice : {AppTheme::Choice::light, AppTheme::Choice::dark}) {
    ThemeGuard::use(choice);
    PickedCheck check(40);
    EXPECT_EQ(check.size(), QSize(40, 40));
    const QImage image = widgetImage(check);
    const QLinearGradient gradient = Palette::accentGradient(QRectF(0, 0, 40, 40));
    const QColor top = gradient.stops().front().second;
    const QColor bottom = gradient.stops().back().second;
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0) << "round";
    const QColor nearTop = image.pixelColor(20, 1);
    const QColor nearBottom = image.pixelColor(20, 38);
    EXPECT_NEAR(nearTop.blue(), top.blue(), 3);
    EXPECT_NEAR(nearTop.red(), top.red(), 4);
    EXPECT_NEAR(nearBottom.red(), bottom.red(), 4);
    EXPECT_GT(whitePixels(image), 40) << "the check";
  }
}

}  // namespace
