/*
 * Takes a shown ProgressBar from a fixed value to the sweep it runs without one, checking painted
 * pixels, the span it reports and whether the shared frame ticker runs. The order matters: the
 * ticker must be idle with a value, start when the value goes, and stop when the window is hidden.
 */
#include "ui/widgets/progress_bar.h"

#include <gtest/gtest.h>

#include "tests/support/manual_clock.h"
#include "tests/ui/test_window.h"
#include "tests/ui/theme_guard.h"
#include "tests/ui/widget_image.h"
#include "ui/palette.h"
#include "ui/widgets/frame_ticker.h"

namespace {

using namespace std::chrono_literals;
using zelmor::AppTheme;
using zelmor::FrameTicker;
using zelmor::Palette;
using zelmor::ProgressBar;
using zelmor::testing::ManualClock;
using zelmor::testing::ThemeGuard;
using zelmor::testing::widgetImage;

TEST(ProgressBar, FillsItsValueOrSweepsWithoutOneWhileShown) {
  ManualClock clock;
  ThemeGuard guard;
  for (const AppTheme::Choice choice : {AppTheme::Choice::light, AppTheme::Choice::dark}) {
    ThemeGuard::use(choice);
    EXPECT_EQ(ProgressBar::trackColor(),
              QColor::fromRgba(choice == AppTheme::Choice::light ? 0xFFF3F1F2 : 0xFF232941));
  }
  ThemeGuard::use(AppTheme::Choice::light);
  auto* bar = new ProgressBar;
  zelmor::testing::TestWindow window(bar);
  window.resize(200, 6);
  window.show();
  bar->setValue(0.25);
  EXPECT_EQ(bar->span(), (std::pair<double, double>(0, 0.25)));
  const QImage quarter = widgetImage(*bar);
  // A quarter of 200 pixels is 50, so x = 25 is filled and x = 150 is bare track.
  EXPECT_EQ(quarter.pixelColor(25, 3), Palette::accent());
  EXPECT_EQ(quarter.pixelColor(150, 3), ProgressBar::trackColor());
  EXPECT_FALSE(FrameTicker::shared().isRunning()) << "a value needs no frames";
  bar->setValue(3);
  // Values above 1 are cut to 1.
  EXPECT_EQ(bar->value(), 1.0);

  bar->setValue(std::nullopt);
  EXPECT_TRUE(bar->isIndeterminate());
  EXPECT_TRUE(FrameTicker::shared().isRunning());
  const auto first = bar->span();
  clock.advance(350ms);
  const auto later = bar->span();
  EXPECT_GT(later.second, first.second) << "the segment moves on";
  // The segment may be shorter than its full share but never longer; the tiny margin absorbs
  // rounding.
  EXPECT_LE(later.second - later.first, ProgressBar::segmentShare + 1e-9);
  window.hide();
  EXPECT_FALSE(FrameTicker::shared().isRunning()) << "hidden, it lets the ticker go";
}

}  // namespace
