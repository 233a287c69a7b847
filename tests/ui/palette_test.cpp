/*
 * Holds the palette to a table of expected light and dark values, reading the colours through
 * function pointers so that one table serves both themes. The tests switch the theme with
 * ThemeGuard::use and read again, which shows that a role follows the theme at the time of the
 * call. The table also fixes the names and order of Palette::roles(), so a new, renamed or moved
 * role has to be changed in both places. Gradient stops and pick() are checked against values of
 * their own.
 */
#include "ui/palette.h"

#include <gtest/gtest.h>

#include <QString>

#include "tests/ui/theme_guard.h"

namespace {

using zelmor::AppTheme;
using zelmor::Palette;
using zelmor::testing::ThemeGuard;

// Keeps the accessor rather than a colour, since a colour read while the table is built would be
// fixed to one theme. The values are written alpha first: 0x942A2A2A is the ink colour 2A2A2A at
// alpha 0x94, or 148 of 255.
struct RoleCase {
  const char* name;
  QColor (*read)();
  QRgb light;
  QRgb dark;
};

// The design's colour table, in its order.
const RoleCase roleTable[] = {
    {"ink", &Palette::ink, 0xFF2A2A2A, 0xFFF2F4FF},
    {"textSecondary", &Palette::textSecondary, 0x942A2A2A, 0xFFA3AAC6},
    {"textTertiary", &Palette::textTertiary, 0x662A2A2A, 0xFF6B7290},
    {"hairline", &Palette::hairline, 0x122A2A2A, 0xFF262B40},
    {"edge", &Palette::edge, 0x00000000, 0x0FFFFFFF},
    {"accent", &Palette::accent, 0xFF3E5EFF, 0xFF5B7BFF},
    {"accentLight", &Palette::accentLight, 0xFF6589FF, 0xFF8AA4FF},
    {"accentSoft", &Palette::accentSoft, 0xFF91A8FC, 0xFF3C4FA0},
    {"accentTint", &Palette::accentTint, 0xFFEEF1FF, 0xFF1B2550},
    {"violet", &Palette::violet, 0xFF7C5CFF, 0xFF9D85FF},
    {"graphite", &Palette::graphite, 0xFF2B3040, 0xFF6E79A3},
    {"amber", &Palette::amber, 0xFFF2991A, 0xFFFFB547},
    {"amberText", &Palette::amberText, 0xFFB86A00, 0xFFFFC56E},
    {"coral", &Palette::coral, 0xFFFF6E6E, 0xFFFF7A7A},
    {"coralText", &Palette::coralText, 0xFFC2383A, 0xFFFF8F8F},
    {"red", &Palette::red, 0xFFE3574F, 0xFFFF7A7A},
    {"green", &Palette::green, 0xFF21BF5C, 0xFF2FD673},
    {"greenText", &Palette::greenText, 0xFF157A3C, 0xFF5BE596},
    {"screen", &Palette::screen, 0xFFFFFFFF, 0xFF0B0E1A},
    {"white", &Palette::white, 0xFFFFFFFF, 0xFF161A2B},
    {"surface", &Palette::surface, 0xFFF3F1F2, 0xFF0B0E1A},
    {"elevated", &Palette::elevated, 0xFFF3F1F2, 0xFF232941},
    {"raised", &Palette::raised, 0xFFFFFFFF, 0xFF2E3554},
    {"group", &Palette::group, 0xFFF3F1F2, 0xFF161A2B},
    {"groupRow", &Palette::groupRow, 0xFFFFFFFF, 0xFF232941},
    {"shadow", &Palette::shadow, 0xFF2A2A2A, 0xFF000000},
    {"dim", &Palette::dim, 0x6B121626, 0x99000000},
    {"toggleOff", &Palette::toggleOff, 0xFFE5E5EA, 0x29FFFFFF},
    {"toast", &Palette::toast, 0xEB2A2A2A, 0xF52E3554},
    {"flagRing", &Palette::flagRing, 0x0F2A2A2A, 0x1AFFFFFF},
};

class PaletteTest : public ::testing::Test {
protected:
  // GoogleTest builds a new fixture for each test, so each one has its own guard, alive from
  // before the body until after it.
  ThemeGuard guard;
};

TEST_F(PaletteTest, EveryRoleGivesItsValueOfTheThemeInForceAtEachRead) {
  ASSERT_FALSE(Palette::dark()) << "the light theme is in force until one is applied";
  for (const RoleCase& role : roleTable) {
    // rgba() includes the alpha, so a role with the right colour but lost transparency fails.
    EXPECT_EQ(role.read().rgba(), role.light) << role.name;
    EXPECT_EQ(role.read().spec(), QColor::Rgb) << role.name;
  }
  // A colour read before a flip keeps its value; a read after it gives the other one.
  const QColor before = Palette::ink();
  ThemeGuard::use(AppTheme::Choice::dark);
  ASSERT_TRUE(Palette::dark());
  EXPECT_EQ(before.rgba(), 0xFF2A2A2Au);
  for (const RoleCase& role : roleTable)
    EXPECT_EQ(role.read().rgba(), role.dark) << role.name;
  // Going back to light catches a role that would keep its dark value once read.
  ThemeGuard::use(AppTheme::Choice::light);
  for (const RoleCase& role : roleTable)
    EXPECT_EQ(role.read().rgba(), role.light) << role.name;
}

TEST_F(PaletteTest, TheRoleListHasEveryRoleOnceInTheTablesOrder) {
  const auto& roles = Palette::roles();
  // The sizes must agree before the loop indexes both lists by the same position.
  ASSERT_EQ(roles.size(), std::size(roleTable));
  for (std::size_t i = 0; i < roles.size(); ++i) {
    EXPECT_STREQ(roles[i].name, roleTable[i].name);
    // Comparing the accessors themselves catches a name paired with another role's function, even
    // where two roles share a colour, as screen and white do in the light theme.
    EXPECT_EQ(roles[i].read, roleTable[i].read) << roleTable[i].name;
  }
}

TEST_F(PaletteTest, EdgeIsClearInTheLightThemeWhileDimAndToastAreTranslucentInBoth) {
  for (const AppTheme::Choice choice : {AppTheme::Choice::light, AppTheme::Choice::dark}) {
    ThemeGuard::use(choice);
    const bool light = choice == AppTheme::Choice::light;
    // Tests both directions at once: alpha 0 in the light theme, and anything but 0 in the dark
    // one, where the table has 0x0F.
    EXPECT_EQ(Palette::edge().alpha() == 0, light);
    for (const QColor& translucent : {Palette::dim(), Palette::toast()}) {
      EXPECT_GT(translucent.alpha(), 0);
      EXPECT_LT(translucent.alpha(), 255);
    }
  }
}

TEST_F(PaletteTest, PickFollowsTheFlag) {
  EXPECT_EQ(Palette::pick(0xFF21BF5C, 0xFF2FD673).rgba(), 0xFF21BF5Cu);
  ThemeGuard::use(AppTheme::Choice::dark);
  EXPECT_EQ(Palette::pick(0xFF21BF5C, 0xFF2FD673).rgba(), 0xFF2FD673u);
  // The dark theme is still in force, so the second value is picked, with its alpha of 0x80
  // intact.
  EXPECT_EQ(Palette::pick(0x00000000, 0x80FFFFFF).alpha(), 0x80);
}

TEST_F(PaletteTest, AccentGradientRunsFromTheBoxsTopCentreToItsBottomCentre) {
  // The stops are spelled out because they are not all roles: the light theme's first stop equals
  // accentLight, 6589FF, but the dark one is 6E8BFF where accentLight is 8AA4FF.
  struct Stops {
    AppTheme::Choice choice;
    QRgb first;
    QRgb second;
  };
  // Off the origin and not square, so a mixed-up axis or a forgotten offset shows: the centre is x
  // = 10 + 40 / 2 = 30, and the line runs from y = 20 to 20 + 100 = 120.
  const QRectF box(10, 20, 40, 100);
  for (const Stops& expected : {Stops{AppTheme::Choice::light, 0xFF6589FF, 0xFF5079FF},
                                Stops{AppTheme::Choice::dark, 0xFF6E8BFF, 0xFF4A63FF}}) {
    ThemeGuard::use(expected.choice);
    const QLinearGradient gradient = Palette::accentGradient(box);
    EXPECT_EQ(gradient.start(), QPointF(30, 20));
    EXPECT_EQ(gradient.finalStop(), QPointF(30, 120));
    const QGradientStops stops = gradient.stops();
    ASSERT_EQ(stops.size(), 2);
    EXPECT_EQ(stops[0].first, 0.0);
    EXPECT_EQ(stops[0].second.rgba(), expected.first);
    EXPECT_EQ(stops[1].first, 1.0);
    EXPECT_EQ(stops[1].second.rgba(), expected.second);
  }
}

}  // namespace
