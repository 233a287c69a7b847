/*
 * Checks the desktop theme's fonts, palette and design tokens against fixed values and against the
 * shared palette. Tokens are functions that read the current theme when called, so one test
 * switches from light to dark midway and asks again. The theme guard is held for the whole test
 * around that switch.
 */
#include "ui/desktop/kit/desktop_theme.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>

#include "tests/ui/theme_guard.h"
#include "ui/desktop/kit/ds.h"
#include "ui/fonts.h"
#include "ui/palette.h"

namespace {

using zelmor::desktopTheme;
using zelmor::DesktopTheme;
using zelmor::DS;

class DesktopThemeTest : public ::testing::Test {
protected:
  void SetUp() override { zelmor::Fonts::install(); }
  zelmor::testing::ThemeGuard guard;
};

TEST_F(DesktopThemeTest, PoppinsComesFirstWithRobotoAndNotoCjkAsFallbacks) {
  const DesktopTheme theme = desktopTheme();
  EXPECT_EQ(
      theme.font.families(),
      (QStringList{QStringLiteral("Poppins"), QStringLiteral("Roboto"), QStringLiteral("Noto Sans CJK SC"),
                   QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans CJK KR")}));
  // families() above gives the requested names; QFontInfo tells which font was really matched, so
  // this fails if the first family did not load.
  EXPECT_EQ(QFontInfo(theme.font).family(), QStringLiteral("Poppins"));
  // Every fallback is a font this machine has (scripts/setup installs them).
  const QStringList installed = QFontDatabase::families();
  for (const QString& family : DesktopTheme::families())
    EXPECT_TRUE(installed.contains(family)) << family.toStdString();
}

TEST_F(DesktopThemeTest, FilledButtonsUsePoppins16At600AndThePageIsTransparent) {
  const DesktopTheme theme = desktopTheme();
  EXPECT_EQ(theme.filledButtonFont.families().value(0), QStringLiteral("Poppins"));
  EXPECT_EQ(theme.filledButtonFont.pixelSize(), 16);
  EXPECT_EQ(theme.filledButtonFont.weight(), QFont::DemiBold);
  EXPECT_EQ(theme.palette.color(QPalette::Window).alpha(), 0);
  EXPECT_EQ(theme.palette.color(QPalette::Text), zelmor::Palette::ink());
}

TEST_F(DesktopThemeTest, TokensFollowTheTheme) {
  EXPECT_FALSE(DS::title().color.has_value());
  EXPECT_EQ(DS::pageTitle().color, zelmor::Palette::ink());
  // The tolerance is finer than an 8-bit alpha can meet: the nearest step, 184/255, is about
  // 0.7216 and would miss by 0.0016.
  EXPECT_NEAR(DS::paneTint().alphaF(), 0.72, 0.001);
  ASSERT_TRUE(DS::cardShadow().has_value());
  zelmor::testing::ThemeGuard::use(zelmor::AppTheme::Choice::dark);
  // The dark tint is fully opaque, unlike the translucent light one, and the card shadow goes away
  // altogether.
  EXPECT_EQ(DS::paneTint(), QColor::fromRgba(0xFF0B0E1A));
  EXPECT_FALSE(DS::cardShadow().has_value());
  EXPECT_EQ(DS::caption().color, zelmor::Palette::textSecondary());
}

}  // namespace
