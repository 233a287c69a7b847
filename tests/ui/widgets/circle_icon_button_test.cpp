/*
 * Checks the round icon button as assistive technology, the mouse and the eye meet it: its
 * accessible role and name, its taps and press animation, and its painted pixels in both themes.
 * The circle is smaller than the widget, which leaves room for the shadow, so the tests take their
 * positions from circleRect().
 */
#include "ui/widgets/circle_icon_button.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>
#include <algorithm>

#include "tests/support/manual_clock.h"
#include "tests/ui/theme_guard.h"
#include "tests/ui/widget_image.h"
#include "ui/fonts.h"
#include "ui/palette.h"

namespace {

using namespace std::chrono_literals;
using zelmor::AppTheme;
using zelmor::CircleIconButton;
using zelmor::Palette;
using zelmor::testing::ThemeGuard;
using zelmor::testing::widgetImage;

// The manual clock drives the press animation, so the tests reach its end without waiting.
class CircleIconButtonTest : public ::testing::Test {
protected:
  void SetUp() override { zelmor::Fonts::install(); }
  ThemeGuard guard;
  zelmor::testing::ManualClock clock;
};

TEST_F(CircleIconButtonTest, IsAnAccessibleButtonWithItsLabel) {
  CircleIconButton button(QStringLiteral("public"), QStringLiteral("Choose a location"), [] {});
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&button);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Button);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Choose a location"));
}

TEST_F(CircleIconButtonTest, ATapOnTheCircleRunsTheActionAndShrinksItWhileHeld) {
  int taps = 0;
  QWidget window;
  auto* button = new CircleIconButton(
      QStringLiteral("people"), QStringLiteral("People"), [&] { ++taps; }, &window);
  // The window has no layout to size the button, so it gets its preferred size by hand.
  button->resize(button->sizeHint());
  window.show();
  const QPoint centre = button->circleRect().center();
  EXPECT_EQ(button->circleRect().size(), QSize(44, 44));
  QTest::mousePress(button, Qt::LeftButton, {}, centre);
  // Long enough for the shrinking to end, so the scale can be compared exactly.
  clock.advance(260ms);
  EXPECT_EQ(button->scale(), 0.96);
  QTest::mouseRelease(button, Qt::LeftButton, {}, centre);
  // The tap counts at the release, and the shrunken circle must still take it.
  EXPECT_EQ(taps, 1);
  clock.advance(300ms);
  EXPECT_EQ(button->scale(), 1.0);
  // The shadow's room around the circle takes no taps.
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(taps, 1);
}

TEST_F(CircleIconButtonTest, TheEdgeRingShowsInTheDarkThemeOnlyAndTheShadowFallsBelow) {
  // One button through both themes: it reads the palette when it paints.
  CircleIconButton button(QStringLiteral("public"), QStringLiteral("Globe"), [] {});
  button.resize(button.sizeHint());
  for (const AppTheme::Choice choice : {AppTheme::Choice::light, AppTheme::Choice::dark}) {
    ThemeGuard::use(choice);
    const QImage image = widgetImage(button);
    const QRect circle = button.circleRect();
    // Just inside the circle's left edge, on its middle line, and further in.
    const QColor ring = image.pixelColor(circle.left(), circle.center().y());
    // Four pixels further in lies past the 1-pixel edge, so this is the plain fill that the ring
    // and the icon are measured against.
    const QColor fill = image.pixelColor(circle.left() + 4, circle.center().y());
    EXPECT_EQ(fill, Palette::white());
    const int difference = std::max({std::abs(ring.red() - fill.red()), std::abs(ring.green() - fill.green()),
                                     std::abs(ring.blue() - fill.blue())});
    if (Palette::dark()) {
      EXPECT_GE(difference, 8) << "the 1-pixel edge";
      // The ring must be lighter than the fill, not merely different from it.
      EXPECT_GT(ring.lightness(), fill.lightness());
    } else {
      EXPECT_LE(difference, 3) << "no ring in the light theme";
    }
    // The icon sits in the middle in ink at 75 %: its darkest pixel (light theme) or lightest
    // (dark theme) is ink at 75 % over the fill.
    const QRect iconBox(circle.center() - QPoint(10, 10), QSize(21, 21));
    QColor ink = Palette::ink();
    int strongest = 0;
    for (int y = iconBox.top(); y <= iconBox.bottom(); ++y) {
      for (int x = iconBox.left(); x <= iconBox.right(); ++x) {
        // The icon's soft edges give weaker values, so the largest distance from the fill in the
        // box is taken as its full colour. One channel is enough for that.
        strongest = std::max(strongest, std::abs(image.pixelColor(x, y).green() - fill.green()));
      }
    }
    // Ink at 75 % over the fill moves a channel three quarters of the way to the ink: if the two
    // were 200 apart, the pixel would be 150 from the fill.
    EXPECT_NEAR(strongest, std::abs(ink.green() - fill.green()) * 0.75, 3);
    // The lower point is twice as far from the circle as the upper one, so an unmoved shadow would
    // be fainter here, not stronger.
    const int below = qAlpha(image.pixel(circle.center().x(), circle.bottom() + 6));
    const int above = qAlpha(image.pixel(circle.center().x(), circle.top() - 3));
    EXPECT_GT(below, above) << "the shadow is moved down";
    EXPECT_GT(below, 0);
  }
}

}  // namespace
