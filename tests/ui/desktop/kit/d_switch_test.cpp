/*
 * Checks that the switch acts as a controlled input: a tap reports the wanted value through the
 * callback, and the shown value changes when the caller sets it. The same state is also read
 * through the accessibility interface, which has to agree with the widget. A manual clock steps
 * the knob's slide, and rendering to an image shows where the knob is actually drawn in both
 * layout directions.
 */
#include "ui/desktop/kit/d_switch.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>

#include "tests/support/manual_clock.h"
#include "tests/ui/theme_guard.h"
#include "ui/fonts.h"

namespace {

using namespace std::chrono_literals;
using zelmor::DSwitch;

class DSwitchTest : public ::testing::Test {
protected:
  void SetUp() override { zelmor::Fonts::install(); }
  zelmor::testing::ThemeGuard guard;
  zelmor::testing::ManualClock clock;
};

TEST_F(DSwitchTest, WithoutOnChangedItIgnoresTapsAndReportsItselfDisabled) {
  QWidget window;
  // A null callback is what makes the switch inert. It still shows its value of true, so assistive
  // tools see it as checked and disabled at once.
  auto* toggle = new DSwitch(true, nullptr, QStringLiteral("Kill switch"), &window);
  toggle->resize(toggle->sizeHint());
  window.show();
  QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->trackRect().center().toPoint());
  EXPECT_TRUE(toggle->value());
  EXPECT_EQ(toggle->cursor().shape(), Qt::ArrowCursor);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(toggle);
  ASSERT_NE(accessible, nullptr);
  const QAccessible::State state = accessible->state();
  EXPECT_TRUE(state.checkable);
  EXPECT_TRUE(state.checked);
  EXPECT_TRUE(state.disabled);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Kill switch"));
}

TEST_F(DSwitchTest, ATapOnTheLabelOrTrackAsksForTheNegatedValueAndKeepsItsOwn) {
  std::vector<bool> asked;
  QWidget window;
  auto* toggle = new DSwitch(
      false, [&](bool value) { asked.push_back(value); }, QStringLiteral("Start at login"), &window);
  toggle->resize(toggle->sizeHint());
  window.show();
  EXPECT_EQ(toggle->cursor().shape(), Qt::PointingHandCursor);
  // Three pixels from the left edge lies on the label, because the track sits at the right end in
  // this layout.
  QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(3, toggle->height() / 2));
  EXPECT_EQ(asked, std::vector<bool>{true});
  EXPECT_FALSE(toggle->value()) << "the caller sets the value";
  QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->trackRect().center().toPoint());
  // Both taps ask for true: the value was never set after the first, so its negation is the same
  // again.
  EXPECT_EQ(asked, (std::vector<bool>{true, true}));

  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(toggle);
  ASSERT_NE(accessible, nullptr);
  EXPECT_FALSE(accessible->state().disabled);
  EXPECT_FALSE(accessible->state().checked);
  // The accessible state flips at once, while the knob needs 160 ms to arrive.
  toggle->setValue(true);
  EXPECT_TRUE(accessible->state().checked);
  clock.advance(80ms);
  EXPECT_GT(toggle->knobPosition(), 0.5) << "eased out: more than half way at half time";
  EXPECT_LT(toggle->knobPosition(), 1);
  clock.advance(80ms);
  EXPECT_EQ(toggle->knobPosition(), 1);
}

TEST_F(DSwitchTest, TheTrackAndKnobEndsMirrorRightToLeft) {
  DSwitch leftToRight(
      true, [](bool) {}, QStringLiteral("Label"));
  DSwitch rightToLeft(
      true, [](bool) {}, QStringLiteral("Label"));
  rightToLeft.setLayoutDirection(Qt::RightToLeft);
  for (DSwitch* toggle : {&leftToRight, &rightToLeft})
    toggle->resize(toggle->sizeHint());
  // trackRect() is a QRectF, whose right() is left plus width, so it equals the widget's width
  // with no off-by-one.
  EXPECT_EQ(leftToRight.trackRect().right(), leftToRight.width());
  EXPECT_EQ(rightToLeft.trackRect().left(), 0);
  // On: the knob sits at the track's end, the right end left to right and the left end else.
  const auto knobColumn = [](DSwitch& toggle) {
    // Finds the knob by scanning the track's middle row for the brightest pixel and returns its
    // distance from the track's left edge. Ties keep the first column, so the result is the left
    // edge of the brightest run and not its centre.
    QImage image(toggle.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    toggle.render(&image);
    const int y = static_cast<int>(toggle.trackRect().center().y());
    const QRectF track = toggle.trackRect();
    int whitest = 0;
    // Stays at −1 if the whole row is black or transparent.
    int column = -1;
    for (int x = static_cast<int>(track.left()); x < static_cast<int>(track.right()); ++x) {
      const QColor c = image.pixelColor(x, y);
      const int sum = c.red() + c.green() + c.blue();
      if (sum > whitest) whitest = sum, column = x;
    }
    return column - track.left();
  };
  EXPECT_GT(knobColumn(leftToRight), DSwitch::trackWidth / 2);
  EXPECT_LT(knobColumn(rightToLeft), DSwitch::trackWidth / 2);
}

}  // namespace
