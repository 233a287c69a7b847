/*
 * Renders the badge into an image in both themes and checks its shape, colour and icon by single
 * pixels and by a count of white ones.
 */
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
using zelmor::testing::whitePixels;
using zelmor::testing::widgetImage;

TEST(ChoiceBadge, IsA40CircleInItsColourWithAWhiteIcon) {
  zelmor::Fonts::install();
  ThemeGuard guard;
  for (const AppTheme::Choice choice : {AppTheme::Choice::light, AppTheme::Choice::dark}) {
    ThemeGuard::use(choice);
    ChoiceBadge badge(QStringLiteral("public"), &Palette::green);
    EXPECT_EQ(badge.size(), QSize(40, 40));
    const QImage image = widgetImage(badge);
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0) << "round";
    // Near the top edge, inside the circle but above the icon, so the plain fill is read.
    EXPECT_EQ(image.pixelColor(20, 2), Palette::green());
    EXPECT_GT(whitePixels(image), 20) << "the icon";
    ChoiceBadge unknown(QStringLiteral("no_such_icon"), &Palette::green);
    // An unknown icon leaves no white at all, which proves that the white counted above comes from
    // the icon and not from the badge itself.
    EXPECT_EQ(whitePixels(widgetImage(unknown)), 0);
  }
}

}  // namespace
