/*
 * Renders ScreenBackground and samples single pixels to check its colour, the dark theme's glow
 * and how a child is laid over it. Colours are compared with what the palette returns at that
 * moment, so the same checks hold as the theme changes.
 */
#include "ui/widgets/screen_background.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "tests/ui/test_window.h"
#include "tests/ui/theme_guard.h"
#include "tests/ui/widget_image.h"

namespace {

using zelmor::AppTheme;
using zelmor::Palette;
using zelmor::ScreenBackground;
using zelmor::testing::ThemeGuard;
using zelmor::testing::widgetImage;

TEST(ScreenBackground, FillsWithTheScreenColourAndGlowsAcrossTheTopInTheDarkThemeOnly) {
  ThemeGuard guard;
  for (const AppTheme::Choice choice : {AppTheme::Choice::light, AppTheme::Choice::dark}) {
    ThemeGuard::use(choice);
    ScreenBackground background(new QWidget);
    background.resize(360, 600);
    const QImage image = widgetImage(background);
    // The samples run down the middle column: at the very top, halfway through the glow band of
    // 400 pixels, and below it.
    const QColor top = image.pixelColor(180, 0);
    const QColor middle = image.pixelColor(180, 200);
    const QColor below = image.pixelColor(180, 450);
    EXPECT_EQ(below, Palette::screen()) << "under the glow band";
    // The light theme must stay flat, so there the same points are compared for equality.
    if (Palette::dark()) {
      EXPECT_NEAR(top.red(), 0x14, 1);
      EXPECT_NEAR(top.green(), 0x1B, 1);
      EXPECT_NEAR(top.blue(), 0x3D, 1);
      EXPECT_GT(middle.blue(), below.blue()) << "fading out downwards";
      EXPECT_LT(middle.blue(), top.blue());
      EXPECT_NEAR(image.pixelColor(180, 399).blue(), below.blue(), 1) << "clear at the band's bottom";
    } else {
      EXPECT_EQ(top, Palette::screen());
      EXPECT_EQ(middle, Palette::screen());
    }
  }
}

TEST(ScreenBackground, TakesAnotherColourAtPaintTimeAndTheChildFillsIt) {
  ThemeGuard guard;
  auto* child = new QLabel(QStringLiteral("content"));
  // The colour is handed over as a function, not a value, which lets a later theme change reach
  // the next paint.
  auto* background = new ScreenBackground(child, &Palette::surface);
  zelmor::testing::TestWindow window(background);
  window.resize(300, 500);
  window.show();
  EXPECT_EQ(child->geometry(), QRect(0, 0, 300, 500));
  EXPECT_EQ(widgetImage(*background).pixelColor(5, 450), Palette::surface());
  ThemeGuard::use(AppTheme::Choice::dark);
  EXPECT_EQ(widgetImage(*background).pixelColor(5, 450), Palette::surface()) << "read again when painted";
  // A fixed value as well: if the palette ignored the theme change, the comparison above would
  // still hold.
  EXPECT_EQ(widgetImage(*background).pixelColor(5, 450).rgba(), 0xFF0B0E1Au);
}

}  // namespace
