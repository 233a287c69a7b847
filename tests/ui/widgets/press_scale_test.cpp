/*
 * Presses, holds and releases a PressScale with simulated mouse events and steps a manual clock
 * through its 260 ms movements. The child is a small dot in a mostly clear rectangle, which shows
 * both how the picture is scaled and that empty areas still take presses. The tests tell the scale
 * at the current time from the look of the last drawn frame, and check when the live child
 * replaces its picture.
 */
#include "ui/widgets/press_scale.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>

#include "tests/support/manual_clock.h"
#include "tests/ui/test_window.h"
#include "tests/ui/widget_image.h"
#include "ui/widgets/frame_ticker.h"

namespace {

using namespace std::chrono_literals;
using zelmor::testing::ManualClock;
using zelmor::PressScale;

// A child that paints only a small dot in its middle: the rest of its rectangle is clear.
class Dot : public QWidget {
public:
  Dot() { setMinimumSize(100, 60); }
  // Counts presses that reach the child itself, as opposed to taps reported by the wrapper.
  int clicks = 0;

protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(45, 25, 10, 10), Qt::black); }
  void mousePressEvent(QMouseEvent*) override { ++clicks; }
};

class PressScaleTest : public ::testing::Test {
protected:
  // The tap action decides whether the wrapper reacts at all, so each test passes its own, or an
  // empty one.
  PressScale* make(std::function<void()> onTap, qreal scale = 0.96) {
    dot = new Dot;
    auto* view = new PressScale(dot, std::move(onTap), scale);
    window.add(view);
    window.resize(100, 60);
    window.show();
    return view;
  }

  ManualClock clock;
  zelmor::testing::TestWindow window;
  Dot* dot = nullptr;
};

TEST_F(PressScaleTest, HoldingShrinksTheChildOver260MsAndReleasingSpringsItBack) {
  int taps = 0;
  PressScale* view = make([&] { ++taps; });
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(50, 30));
  EXPECT_TRUE(view->isPressed());
  clock.advance(128ms);
  EXPECT_TRUE(view->showsSnapshot()) << "the child is drawn from its picture while it moves";
  EXPECT_LT(view->scale(), 0.99);
  EXPECT_GT(view->scale(), 0.94);
  EXPECT_EQ(view->look().scale, view->scale());
  // 128 + 132 = 260 ms, the full length of the movement.
  clock.advance(132ms);
  EXPECT_EQ(view->scale(), 0.96);
  // The scale follows the clock, but the look changes only with a frame; one more frame step lets
  // the final one be drawn and the ticker stop.
  clock.advance(16ms);
  EXPECT_EQ(view->look().scale, 0.96) << "held at the scale, still from the picture";
  EXPECT_TRUE(view->showsSnapshot());
  EXPECT_FALSE(zelmor::FrameTicker::shared().isRunning()) << "nothing moves while it is held still";

  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(50, 30));
  // The tap is reported on release, before the spring back has run.
  EXPECT_EQ(taps, 1);
  EXPECT_FALSE(view->isPressed());
  clock.advance(100ms);
  EXPECT_GT(view->scale(), 0.96);
  clock.advance(160ms);
  // As with the press, 260 ms ends the movement and one further frame brings back the live child.
  clock.advance(16ms);
  EXPECT_EQ(view->scale(), 1.0);
  EXPECT_FALSE(view->showsSnapshot()) << "at rest the live child shows again";
  EXPECT_FALSE(zelmor::FrameTicker::shared().isRunning());
  EXPECT_EQ(dot->clicks, 0) << "the wrapper takes the presses";
}

TEST_F(PressScaleTest, TheShrunkPictureIsTheChildScaledAboutItsCentre) {
  PressScale* view = make([] {}, 0.5);
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(50, 30));
  // Longer than the 260 ms movement, so the picture is at its final half size.
  clock.advance(300ms);
  const QImage image = zelmor::testing::widgetImage(window);
  // The 10 × 10 dot at (45, 25) becomes 5 × 5 around the same centre.
  EXPECT_GT(qAlpha(image.pixel(50, 30)), 200);
  // Both points lie inside the full-size dot but outside the shrunk one, which spans 47.5 to 52.5
  // across and 27.5 to 32.5 down.
  EXPECT_EQ(qAlpha(image.pixel(46, 26)), 0);
  EXPECT_EQ(qAlpha(image.pixel(53, 33)), 0);
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(50, 30));
}

TEST_F(PressScaleTest, ThePressCountsAnywhereInTheRectangle) {
  int taps = 0;
  PressScale* view = make([&] { ++taps; });
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(2, 2));  // where the child draws nothing
  EXPECT_EQ(taps, 1);
}

TEST_F(PressScaleTest, ReleasingOutsideOrLeavingWhileHeldIsNoTap) {
  int taps = 0;
  PressScale* view = make([&] { ++taps; });
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(50, 30));
  // The view is 100 wide, so x = 150 is outside it.
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(150, 30));
  EXPECT_FALSE(view->isPressed());
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(50, 30));
  // The event is built by hand to carry the left button as held; y = 90 is below the view's height
  // of 60.
  QMouseEvent move(QEvent::MouseMove, QPointF(50, 90), view->mapToGlobal(QPointF(50, 90)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view, &move);
  EXPECT_FALSE(view->isPressed()) << "the press is cancelled";
  // Coming back inside before the release does not revive a cancelled press.
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(50, 30));
  EXPECT_EQ(taps, 0);
  clock.advance(1s);
  // A cancelled press must still spring back, not stay shrunk.
  EXPECT_EQ(view->scale(), 1.0);
}

TEST_F(PressScaleTest, WithoutATapActionItNeverShrinksAndPressesReachTheChild) {
  // A null action makes an empty function, which turns the press handling off.
  PressScale* view = make(nullptr);
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(50, 30));
  EXPECT_FALSE(view->isPressed());
  clock.advance(300ms);
  EXPECT_EQ(view->scale(), 1.0);
  EXPECT_FALSE(view->showsSnapshot());
  QTest::mousePress(dot, Qt::LeftButton, {}, QPoint(50, 30));
  // Exactly one: the earlier press on the wrapper was not handed down to the child.
  EXPECT_EQ(dot->clicks, 1);
}

}  // namespace
