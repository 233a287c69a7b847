/*
 * Checks a button's size, fades, press handling and key cap colours without waiting in real time.
 * Enter, leave and mouse events are sent straight to the widget, and the manual clock then moves
 * its animations to exact points, so half-way values can be compared with tight tolerances.
 * Colours are read from recorded paint shapes instead of pixels. Whether an action was given
 * decides if the button reacts at all, which is why the options helper supplies an empty one by
 * default.
 */
#include "ui/desktop/kit/d_button.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>

#include "tests/support/manual_clock.h"
#include "tests/ui/paint_recorder.h"
#include "tests/ui/theme_guard.h"
#include "ui/fonts.h"
#include "ui/palette.h"

namespace {

using namespace std::chrono_literals;
using zelmor::DButton;
using zelmor::DButtonKind;
using zelmor::testing::PaintRecorder;

// Fonts are installed before a button is built, since its size hint depends on the label's text.
// The clock is a member, so it is in place before the test body creates a widget and outlives it.
class DButtonTest : public ::testing::Test {
protected:
  void SetUp() override { zelmor::Fonts::install(); }
  zelmor::testing::ThemeGuard guard;
  zelmor::testing::ManualClock clock;
};

// The default action does nothing but is not null, which keeps the button enabled. Passing nullptr
// instead gives the disabled button.
DButton::Options optionsOf(
    int height, std::function<void()> onTap = [] {}) {
  DButton::Options options;
  options.label = QStringLiteral("Connect");
  options.onTap = std::move(onTap);
  options.height = height;
  return options;
}

TEST_F(DButtonTest, TakesTheLargeRadiusFrom52On) {
  // 51 and 52 sit on either side of the threshold: 51 still takes radius 10, and 52 is the first
  // height to take 18.
  EXPECT_EQ(DButton(optionsOf(51)).cornerRadius(), 10);
  EXPECT_EQ(DButton(optionsOf(52)).cornerRadius(), 18);
  DButton tall(optionsOf(52));
  EXPECT_EQ(tall.sizeHint().height(), 52);
}

TEST_F(DButtonTest, HoverFadesLinearlyTo092OverItsTimeAndLeavingUndoesIt) {
  QWidget window;
  // The window is the button's Qt parent and deletes it, so the raw pointer needs no delete and
  // must not be used once the window is gone.
  auto* button = new DButton(optionsOf(40), &window);
  button->resize(button->sizeHint());
  window.show();
  EXPECT_EQ(button->opacity(), 1.0);
  EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(button, &enter);
  EXPECT_TRUE(button->isHovered());
  clock.advance(60ms);
  // Half of the 120 ms fade covers half of the way from 1.0 to 0.92: 1 − 0.08 × 0.5 = 0.96. An
  // eased curve would generally miss this.
  EXPECT_NEAR(button->opacity(), 0.96, 1e-9);
  clock.advance(60ms);
  EXPECT_DOUBLE_EQ(button->opacity(), DButton::hoveredOpacity);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(button, &leave);
  clock.advance(120ms);
  EXPECT_DOUBLE_EQ(button->opacity(), 1.0);
}

TEST_F(DButtonTest, APressShrinksTo098AndATapRunsTheAction) {
  int taps = 0;
  QWidget window;
  auto* button = new DButton(optionsOf(40, [&] { ++taps; }), &window);
  button->resize(button->sizeHint());
  window.show();
  const QPoint centre = button->rect().center();
  QTest::mousePress(button, Qt::LeftButton, {}, centre);
  EXPECT_TRUE(button->isPressed());
  clock.advance(50ms);
  // The press animation takes 100 ms, so at 50 ms the scale is 1 − 0.02 × 0.5 = 0.99.
  EXPECT_NEAR(button->scale(), 0.99, 1e-9);
  clock.advance(50ms);
  EXPECT_DOUBLE_EQ(button->scale(), DButton::pressedScale);
  QTest::mouseRelease(button, Qt::LeftButton, {}, centre);
  EXPECT_FALSE(button->isPressed());
  EXPECT_EQ(taps, 1);
}

TEST_F(DButtonTest, WithoutAnActionItShowsAtHalfOpacityWithTheArrowAndTakesNoPress) {
  QWidget window;
  auto* button = new DButton(optionsOf(40, nullptr), &window);
  button->resize(button->sizeHint());
  window.show();
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(button->opacity(), DButton::disabledOpacity);
  EXPECT_EQ(button->cursor().shape(), Qt::ArrowCursor);
  QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
  // A full press animation's time passes, so a scale that had started to shrink would show up
  // here.
  clock.advance(100ms);
  EXPECT_FALSE(button->isPressed());
  EXPECT_EQ(button->scale(), 1.0);
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(button, &enter);
  clock.advance(120ms);
  EXPECT_EQ(button->opacity(), DButton::disabledOpacity) << "no hover look while disabled";
}

// The key cap's fill among what the button paints: white at 20 % on accent, `elevated` else.
std::vector<QColor> fillsOf(DButton& button) {
  PaintRecorder recorder(button.size());
  button.render(&recorder);
  std::vector<QColor> fills;
  for (const auto& shape : recorder.shapes()) {
    // Outlines and gradient or textured brushes are skipped, leaving plain colours that can be
    // compared by equality.
    if (shape.filled() && shape.brush.style() == Qt::SolidPattern) fills.push_back(shape.brush.color());
  }
  return fills;
}

TEST_F(DButtonTest, APrimaryButtonsKeyCapIsOnAccentASoftOnesIsNormal) {
  for (const DButtonKind kind : {DButtonKind::primary, DButtonKind::soft}) {
    DButton::Options options = optionsOf(40);
    options.shortcut = QStringLiteral("Ctrl+K");
    options.kind = kind;
    DButton button(options);
    button.resize(button.sizeHint());
    const std::vector<QColor> fills = fillsOf(button);
    const QColor veil = QColor::fromRgbF(1, 1, 1, 0.2f);
    // Each kind is checked for the presence of its own fill and the absence of the other's, so a
    // cap that painted both would fail.
    const bool hasVeil = std::find(fills.begin(), fills.end(), veil) != fills.end();
    const bool hasElevated =
        std::find(fills.begin(), fills.end(), zelmor::Palette::elevated()) != fills.end();
    if (kind == DButtonKind::primary) {
      EXPECT_TRUE(hasVeil);
      EXPECT_FALSE(hasElevated);
    } else {
      EXPECT_FALSE(hasVeil);
      EXPECT_TRUE(hasElevated);
    }
  }
}

}  // namespace
