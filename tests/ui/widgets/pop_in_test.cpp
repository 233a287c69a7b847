/*
 * Follows PopIn from its first showing through the delay and the 900 ms animation to the resting
 * child. A manual clock drives both the delay timer and the frames, so tests step to exact
 * moments. Two kinds of reading are compared: progress and look as numbers, and the alpha of the
 * window's centre pixel. Several tests also check that the shared frame ticker is idle when
 * nothing moves.
 */
#include "ui/widgets/pop_in.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPainter>
#include <memory>

#include "tests/support/manual_clock.h"
#include "tests/ui/fake_appearance.h"
#include "tests/ui/test_window.h"
#include "tests/ui/widget_image.h"
#include "ui/widgets/easing.h"
#include "ui/widgets/frame_ticker.h"
#include "ui/widgets/spring_curve.h"

namespace {

using namespace std::chrono_literals;
using zelmor::testing::ManualClock;
using zelmor::PopIn;
using zelmor::testing::FakeAppearance;

// A solid black child makes the centre pixel's alpha equal to the opacity it is shown with.
class Block : public QWidget {
public:
  Block() { setMinimumSize(80, 40); }

protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }
};

class PopInTest : public ::testing::Test {
protected:
  // Passing false for show leaves the first showing to the test, for cases where that moment
  // itself matters.
  PopIn* make(double delay, bool show = true) {
    auto* view = new PopIn(new Block, delay);
    window.add(view);
    window.resize(80, 40);
    if (show) window.show();
    return view;
  }

  int alphaAtCentre() { return qAlpha(zelmor::testing::widgetImage(window).pixel(40, 20)); }

  ManualClock clock;
  FakeAppearance platform;
  zelmor::testing::TestWindow window;
};

TEST_F(PopInTest, WaitsItsDelayInWholeMillisecondsFromTheFirstShowing) {
  // 200.4 ms is taken as 200: after 199 ms nothing has started, and one more millisecond starts
  // it.
  PopIn* view = make(0.2004, false);
  clock.advance(1s);
  EXPECT_FALSE(view->hasStarted()) << "not shown yet";
  window.show();
  EXPECT_EQ(alphaAtCentre(), 0) << "hidden until it starts";
  clock.advance(199ms);
  EXPECT_FALSE(view->hasStarted());
  clock.advance(1ms);
  EXPECT_TRUE(view->hasStarted());
  EXPECT_EQ(view->progress(), 0.0);
  window.hide();
  window.show();  // a second showing does not start it again
  clock.advance(450ms);
  // Progress is read from the clock, not from the last frame: 450 of 900 ms is 0.5 although 450 is
  // no multiple of 16. A restart at the second showing would give less.
  EXPECT_DOUBLE_EQ(view->progress(), 0.5);
}

TEST_F(PopInTest, ADelayOfZeroStartsRightAfterTheFirstShowing) {
  PopIn* view = make(0);
  EXPECT_FALSE(view->hasStarted());
  // Even without a delay the start goes through the clock, so it needs this empty step.
  clock.advance(0ms);
  EXPECT_TRUE(view->hasStarted());
}

TEST_F(PopInTest, FadesRisesAndGrowsAlongThePopSpring) {
  PopIn* view = make(0);
  clock.advance(0ms);
  // Frames come every 16 ms from the start; the look is the one of the last frame.
  for (const auto at : {96ms, 192ms, 272ms, 544ms}) {
    // Each time is counted from the start and is a multiple of 16 ms, such as 96 = 6 × 16, so a
    // frame falls exactly on it.
    clock.advance(at - clock.elapsed());
    const double v = at.count() / 900.0;
    const double s = zelmor::SpringCurve::pop()(v);
    const PopIn::Look look = view->look();
    EXPECT_NEAR(view->progress(), v, 1e-9);
    // Opacity runs three times as fast as the movement and is full after a third of the time, 300
    // ms.
    EXPECT_NEAR(look.opacity, zelmor::Easing::easeOut(std::min(3 * v, 1.0)), 1e-9);
    EXPECT_NEAR(look.offset.y(), (1 - s) * 22, 1e-9);
    EXPECT_EQ(look.offset.x(), 0.0);
    EXPECT_NEAR(look.scale, 0.94 + 0.06 * s, 1e-9);
  }
  // Near the spring's peak the child stands above its place and slightly larger.
  const PopIn::Look peak = PopIn::lookAt(0.298);
  // The spring reaches 1.0828 here, which puts the child about 1.8 pixels too high and at a scale
  // of about 1.005.
  EXPECT_NEAR(peak.offset.y(), -0.0828 * 22, 0.01);
  EXPECT_NEAR(peak.scale, 0.94 + 0.06 * 1.0828, 0.0001);
  EXPECT_GT(peak.opacity, 0.95);
  // The first frame from 900 ms on ends it.
  clock.advance(912ms - clock.elapsed());
  // 912 is 57 × 16; the frame before it, at 896 ms, is still short of the end.
  EXPECT_TRUE(view->look().isPlain());
  EXPECT_FALSE(view->showsSnapshot());
  EXPECT_EQ(alphaAtCentre(), 255);
  EXPECT_FALSE(zelmor::FrameTicker::shared().isRunning());
}

TEST_F(PopInTest, TheLookAtTheEndsIsHiddenThenPlain) {
  const PopIn::Look start = PopIn::lookAt(0);
  EXPECT_EQ(start.opacity, 0.0);
  EXPECT_EQ(start.offset, QPointF(0, 22));
  EXPECT_DOUBLE_EQ(start.scale, 0.94);
  EXPECT_TRUE(PopIn::lookAt(1).isPlain());
}

TEST_F(PopInTest, WithReducedMotionTheChildShowsAtOnceAtFullOpacityAndSize) {
  // Set before the view is made and shown, so the half-second delay is skipped as well.
  platform.setReduceMotion(true);
  PopIn* view = make(0.5);
  EXPECT_TRUE(view->look().isPlain());
  EXPECT_FALSE(view->showsSnapshot());
  EXPECT_EQ(alphaAtCentre(), 255);
  clock.advance(600ms);
  EXPECT_TRUE(view->look().isPlain());
}

TEST_F(PopInTest, AViewRemovedBeforeItsDelayEndsNeverStarts) {
  PopIn* view = make(0.3);
  // Other calls may be waiting on the clock too, so only the difference of one is checked.
  const std::size_t pending = clock.pendingCalls();
  ASSERT_GE(pending, 1u);
  delete view;
  EXPECT_EQ(clock.pendingCalls(), pending - 1) << "its timer went with it";
  clock.advance(2s);
  EXPECT_FALSE(zelmor::FrameTicker::shared().isRunning());
}

TEST_F(PopInTest, TheHiddenChildKeepsItsPlaceAndFocus) {
  auto* field = new QLineEdit;
  auto* view = new PopIn(field, 0.1);
  window.add(view);
  window.show();
  field->setFocus();
  EXPECT_TRUE(view->showsSnapshot());
  EXPECT_EQ(window.focusWidget(), field);
  EXPECT_TRUE(field->isVisible());
  EXPECT_GT(field->width(), 0);
  // The first step ends the delay and starts the animation; the second runs well past its 900 ms.
  clock.advance(100ms);
  clock.advance(1s);
  EXPECT_FALSE(view->showsSnapshot());
  EXPECT_EQ(window.focusWidget(), field);
}

}  // namespace
