/*
 * Renders PickedCheck in both themes and samples single pixels against the ends of the accent
 * gradient, then counts white ones for the check mark.
 */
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
using zelmor::testing::whitePixels;
using zelmor::testing::widgetImage;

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
    // This corner pixel is about 25 from the centre, beyond the radius of 20.
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0) << "round";
    // One pixel in from the edge avoids its soft rim, and the tolerances allow for the gradient
    // having moved on slightly by then.
    const QColor nearTop = image.pixelColor(20, 1);
    const QColor nearBottom = image.pixelColor(20, 38);
    EXPECT_NEAR(nearTop.blue(), top.blue(), 3);
    EXPECT_NEAR(nearTop.red(), top.red(), 4);
    EXPECT_NEAR(nearBottom.red(), bottom.red(), 4);
    EXPECT_GT(whitePixels(image), 40) << "the check";
  }
}

}  // namespace
