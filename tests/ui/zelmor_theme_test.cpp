/*
 * Switches the theme to light and dark in turn, builds the widget theme anew after each switch and
 * compares its colours with the palette roles read under that same theme.
 */
#include "ui/zelmor_theme.h"

#include <gtest/gtest.h>

#include "tests/ui/theme_guard.h"
#include "ui/palette.h"

namespace {

using zelmor::AppTheme;
using zelmor::Palette;
using zelmor::testing::ThemeGuard;

TEST(ZelmorTheme, BuildsTheWidgetPaletteFromTheThemeInForce) {
  ThemeGuard guard;
  for (const AppTheme::Choice choice : {AppTheme::Choice::light, AppTheme::Choice::dark}) {
    ThemeGuard::use(choice);
    const zelmor::ZelmorTheme theme = zelmor::zelmorTheme();
    // Disabled widgets get the same colours as active ones, so all three groups are checked.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      const QPalette& p = theme.palette;
      EXPECT_EQ(p.color(group, QPalette::Window), Palette::screen());
      EXPECT_EQ(p.color(group, QPalette::Base), Palette::white());
      EXPECT_EQ(p.color(group, QPalette::Text), Palette::ink());
      EXPECT_EQ(p.color(group, QPalette::WindowText), Palette::ink());
      EXPECT_EQ(p.color(group, QPalette::Highlight), Palette::accent());
      EXPECT_EQ(p.color(group, QPalette::Button), Palette::accent());
      // A fixed opaque white in both themes, since this text lies on the accent; Base above
      // follows the palette's role instead.
      EXPECT_EQ(p.color(group, QPalette::ButtonText).rgba(), 0xFFFFFFFFu);
      EXPECT_EQ(p.color(group, QPalette::HighlightedText).rgba(), 0xFFFFFFFFu);
    }
    EXPECT_EQ(theme.font.family(), QStringLiteral("Poppins"));
  }
}

}  // namespace
