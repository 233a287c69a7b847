/*
 * Renders the circle in both themes and probes single pixels to tell the flag, the fallback globe
 * and the ring apart. Circles that differ just in the ring argument are compared at the top edge,
 * where the ring would show. A carried flag hides the ring, while the globe leaves it visible.
 */
#include "ui/widgets/flag_circle.h"

#include <gtest/gtest.h>

#include "tests/ui/theme_guard.h"
#include "tests/ui/widget_image.h"
#include "ui/fonts.h"
#include "ui/palette.h"

namespace {

using zelmor::AppTheme;
using zelmor::FlagCircle;
using zelmor::Palette;
using zelmor::testing::ThemeGuard;
using zelmor::testing::widgetImage;

// The tolerance applies to each colour channel by itself. Alpha is not compared, so callers check
// it separately where it matters.
bool close(const QColor& a, const QColor& b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// Counts opaque pixels near the accent colour. The tolerance of 30 lets in slightly blended ones
// along thin lines.
int accentPixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      count += qAlpha(image.pixel(x, y)) == 255 && close(image.pixelColor(x, y), Palette::accent(), 30);
  return count;
}

TEST(FlagCircle, HoldsTheCarriedFlagOrTheGlobeWithItsRingUnderTheContent) {
  zelmor::Fonts::install();
  ThemeGuard guard;
  for (const AppTheme::Choice choice : {AppTheme::Choice::light, AppTheme::Choice::dark}) {
    ThemeGuard::use(choice);
    FlagCircle dutch(QStringLiteral("nl"), 40, true);
    FlagCircle dutchBare(QStringLiteral("nl"), 40, false);
    EXPECT_EQ(dutch.asset(), QStringLiteral("nl"));
    EXPECT_EQ(dutch.size(), QSize(40, 40));
    const QImage flag = widgetImage(dutch);
    EXPECT_EQ(qAlpha(flag.pixel(0, 0)), 0) << "round";
    // The flag covers the circle, ring and all: its red band reaches the top edge.
    EXPECT_TRUE(close(flag.pixelColor(20, 1), QColor(0xAE, 0x1C, 0x28), 40));
    // The probes run down the middle column: red at row 1, white at row 20 and blue at row 36.
    EXPECT_TRUE(close(flag.pixelColor(20, 20), QColor(0xFF, 0xFF, 0xFF), 8));
    EXPECT_TRUE(close(flag.pixelColor(20, 36), QColor(0x21, 0x46, 0x8B), 24));
    // The ring lies under the content, which covers it.
    EXPECT_TRUE(close(flag.pixelColor(20, 0), widgetImage(dutchBare).pixelColor(20, 0), 2));

    // A name without a carried flag and an absent code must both end in the globe.
    for (const std::optional<QString>& code :
         {std::optional<QString>(QStringLiteral("France")), std::optional<QString>()}) {
      FlagCircle plain(code, 40, false);
      FlagCircle ringed(code, 40, true);
      EXPECT_EQ(plain.asset(), std::nullopt);
      const QImage without = widgetImage(plain);
      const QImage with = widgetImage(ringed);
      EXPECT_GT(accentPixels(without), 40) << "the globe";
      EXPECT_TRUE(close(without.pixelColor(20, 0), Palette::surface(), 24));
      // Here the two must differ by more than 3 in at least one channel, the reverse of the flag's
      // check above.
      EXPECT_FALSE(close(with.pixelColor(20, 0), without.pixelColor(20, 0), 3))
          << "the ring around the globe";
    }
  }
}

}  // namespace
