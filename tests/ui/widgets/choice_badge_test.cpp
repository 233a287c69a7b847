#include "ui/widgets/choice_badge.h"

#include <gtest/gtest.h>

#include "tests/ui/theme_guard.h"
#include "tests/ui/widget_image.h"
#include "ui/fonts.h"

namespace {

using zelmor::AppTheme;
using zelmor::ChoiceBadge;
using zelmor::Palette;
using zelmor::testing::ThemeGuard;
using zelmor::testing::widgetImage;

// Pixels of the image that are white or nearly so (the icon's inside, not its soft edge).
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

TEST(ChoiceBadge, IsA40CircleInItsColourWithAWhiteIcon) {
  zelmor::Fonts::install();
  ThemeGuard guard;
  for (const AppTheme::Choice choice : {AppTheme::Choice::light, AppTheme::Choice::dark}) {
    ThemeGuard::use(choice);
    ChoiceBadge badge(QStringLiteral("public"), &Palette::green);
    EXPECT_EQ(badge.size(), QSize(40, 40));
    const QImage image = widgetImage(badge);
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0) << "round";
    EXPECT_EQ(image.pixelColor(20, 2), Palette::green());
    EXPECT_GT(whitePixels(image), 20) << "the icon";
    ChoiceBadge unknown(QStringLiteral("no_such_icon"), &Palette::green);
    EXPECT_EQ(whitePixels(widgetImage(unknown)), 0);
  }
}

}  // namespace
