/*
 * Drives a real mascot widget in a window and checks its time, canvas, input and reduced-motion
 * behaviour. The manual clock moves only when a test advances it, so times and poses can be
 * compared exactly. make() builds the scene and must run first in each test, since it sets the
 * probe pointers. After that frame() tells what a paint would show, and the probes tell which
 * widgets were painted or pressed.
 */
#include "ui/widgets/mascot.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTest>

#include "tests/support/manual_clock.h"
#include "tests/ui/fake_appearance.h"
#include "tests/ui/test_window.h"
#include "tests/ui/theme_guard.h"
#include "tests/ui/widget_image.h"
#include "ui/widgets/frame_ticker.h"
#include "ui/widgets/mascot_motion.h"
#include "ui/widgets/mascot_pose.h"

namespace {

using namespace std::chrono_literals;
using zelmor::FrameTicker;
using zelmor::Mascot;
using zelmor::MascotFrame;
using zelmor::MascotMood;
using zelmor::MascotMotion;
using zelmor::MascotPose;
using zelmor::testing::FakeAppearance;
using zelmor::testing::ManualClock;
using zelmor::testing::TestWindow;
using zelmor::testing::ThemeGuard;

// Counts the presses and the paints it gets.
class Probe : public QWidget {
public:
  explicit Probe(QWidget* parent) : QWidget(parent) {}
  int presses = 0;
  int paints = 0;

protected:
  // Not calling the base class leaves the event accepted, so it stops here. A press counted by
  // host is therefore one that nothing above it took.
  void mousePressEvent(QMouseEvent*) override { ++presses; }
  void paintEvent(QPaintEvent*) override { ++paints; }
};

// Counts the paints of the widget it watches.
class PaintCounter : public QObject {
public:
  int paints = 0;

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// A 200 × 200 area holding the mascot's 100-pixel square at (50, 50), with room for its bleed,
// a probe under the bleed and one far from it.
class MascotTest : public ::testing::Test {
protected:
  // The probes are made before the mascot, so it and its canvas stack above them. The canvas spans
  // 20 to 180 each way: under, at 22 to 42, lies below the bleed but outside the square, and far,
  // from x 184, is clear of both.
  Mascot* make(MascotMood mood, bool tappable) {
    host = new Probe(nullptr);
    host->setFixedSize(200, 200);
    under = new Probe(host);
    under->setGeometry(22, 22, 20, 20);
    far = new Probe(host);
    far->setGeometry(184, 0, 16, 16);
    auto* mascot = new Mascot(mood, tappable, host);
    mascot->setGeometry(50, 50, 100, 100);
    window.add(host);
    window.resize(200, 200);
    window.show();
    QCoreApplication::processEvents();  // the first paint of everything
    return mascot;
  }

  // The pose and motion a paint of `mascot` shows now.
  static std::pair<MascotPose, MascotMotion> shown(const Mascot& mascot) {
    const MascotFrame frame = mascot.frame();
    MascotPose pose = frame.pose;
    const MascotMotion motion = MascotMotion::of(frame, pose);
    return {pose, motion};
  }

  // Members are destroyed in reverse order, so window goes while the clock, appearance and theme
  // still exist. Keep it declared after them.
  ThemeGuard theme;
  ManualClock clock;
  FakeAppearance appearance;
  TestWindow window;
  Probe* host = nullptr;
  Probe* under = nullptr;
  Probe* far = nullptr;
};

TEST_F(MascotTest, TicksMoveItsTimeAndRepaintItsCanvasOnly) {
  Mascot* mascot = make(MascotMood::idle, false);
  EXPECT_EQ(mascot->time(), 0);
  EXPECT_TRUE(FrameTicker::shared().isRunning());
  PaintCounter canvasPaints;
  mascot->canvas()->installEventFilter(&canvasPaints);
  const int farPaints = far->paints;
  ASSERT_GE(farPaints, 1);

  clock.advance(160ms);
  QCoreApplication::processEvents();
  EXPECT_DOUBLE_EQ(mascot->time(), 0.16);
  EXPECT_DOUBLE_EQ(mascot->frame().t, 0.16);
  EXPECT_DOUBLE_EQ(mascot->frame().phase, 1.6 * 0.16);
  EXPECT_GE(canvasPaints.paints, 1);
  EXPECT_EQ(far->paints, farPaints) << "nothing outside the canvas is painted again";

  const QImage early = zelmor::testing::widgetImage(window);
  clock.advance(800ms);
  EXPECT_NE(zelmor::testing::widgetImage(window), early) << "it bobs";

  mascot->hide();
  // The canvas is the mascot's sibling, not its child, so Qt does not hide it along with the
  // mascot; the mascot has to do that itself.
  EXPECT_FALSE(mascot->canvas()->isVisible());
  EXPECT_FALSE(FrameTicker::shared().isRunning()) << "a hidden mascot does not tick";
  mascot->show();
  EXPECT_TRUE(mascot->canvas()->isVisible());
  EXPECT_DOUBLE_EQ(mascot->time(), 0.96);
}

TEST_F(MascotTest, TheCanvasCoversTheSquareAndItsBleedAndFollowsIt) {
  Mascot* mascot = make(MascotMood::happy, false);
  EXPECT_EQ(mascot->canvas()->parentWidget(), host);
  EXPECT_EQ(mascot->canvas()->geometry(), QRect(20, 20, 160, 160));
  mascot->setGeometry(40, 60, 100, 100);
  EXPECT_EQ(mascot->canvas()->geometry(), QRect(10, 30, 160, 160));
  // A rectangle that is not square: the mascot stands in its largest square, centred.
  mascot->setGeometry(0, 40, 200, 120);
  // The side is the shorter one, 120, centred at (200 - 120) / 2 = 40 in the mascot's own
  // coordinates. The bleed is 0.3 of the side, here 36, and the canvas is placed in the host's
  // coordinates with a side of 120 + 2 * 36 = 192.
  EXPECT_EQ(mascot->square(), QRect(40, 0, 120, 120));
  EXPECT_EQ(mascot->canvas()->geometry(), QRect(40 - 36, 40 - 36, 192, 192));
  EXPECT_TRUE(mascot->hasHeightForWidth());
  EXPECT_EQ(mascot->heightForWidth(137), 137);
}

TEST_F(MascotTest, SetMoodMixesFromTheShownPose) {
  Mascot* mascot = make(MascotMood::idle, false);
  clock.advance(2000ms);
  const MascotPose before = shown(*mascot).first;
  mascot->setMood(MascotMood::celebrate);
  EXPECT_EQ(mascot->mood(), MascotMood::celebrate);
  EXPECT_EQ(mascot->frame().pose.armL, 28) << "the change starts at idle's pose";
  EXPECT_EQ(mascot->frame().mood, MascotMood::celebrate);
  EXPECT_EQ(shown(*mascot).first.mouthOpen, before.mouthOpen);

  // The spring peaks 0.2284 s after the change, and 224 ms is near enough for the tolerance. The
  // next advance brings it to 1520 ms, just past the 1.5 s at which the mix settles exactly.
  clock.advance(224ms);
  EXPECT_NEAR(mascot->frame().pose.armL, 177, 0.5) << "overshooting";
  clock.advance(1296ms);
  EXPECT_EQ(mascot->frame().pose.armL, 160);
  mascot->setMood(MascotMood::celebrate);  // the same mood again: no new mix
  clock.advance(16ms);
  EXPECT_EQ(mascot->frame().pose.armL, 160);
}

TEST_F(MascotTest, AClickOnATappableMascotSquashesIt) {
  Mascot* mascot = make(MascotMood::idle, true);
  clock.advance(1008ms);
  QTest::mouseClick(mascot, Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_EQ(mascot->frame().tapAge, 0);
  clock.advance(48ms);
  const auto [pose, motion] = shown(*mascot);
  // The same frame with an old tap gives the bob alone, so the differences below are the squash.
  // At 48 ms q is about 0.085: wider by that much and shorter by the same.
  MascotFrame untapped = mascot->frame();
  untapped.tapAge = 10;
  MascotPose untappedPose = untapped.pose;
  const MascotMotion plain = MascotMotion::of(untapped, untappedPose);
  const double q = 0.12 * std::exp(-6 * 0.048) * std::sin(26 * 0.048);
  EXPECT_NEAR(motion.scaleX - plain.scaleX, q, 1e-9);
  EXPECT_NEAR(motion.scaleY - plain.scaleY, -q, 1e-9);
  EXPECT_GT(pose.smileEyes, 0.9) << "and it beams";
  EXPECT_EQ(host->presses, 0);
}

TEST_F(MascotTest, AClickOnANonTappableMascotDoesNothingButIsTaken) {
  Mascot* mascot = make(MascotMood::idle, false);
  clock.advance(1008ms);
  QTest::mouseClick(mascot, Qt::LeftButton, {}, QPoint(50, 50));
  // An untapped age is 10 plus the time, 11.008 here; a tap that counted would have made it 0.
  EXPECT_GT(mascot->frame().tapAge, 10);
  clock.advance(48ms);
  const QImage clicked = zelmor::testing::widgetImage(window);
  EXPECT_EQ(host->presses, 0) << "the square takes the press all the same";

  mascot->setTappable(true);
  QTest::mouseClick(mascot, Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_EQ(mascot->frame().tapAge, 0);
  clock.advance(48ms);
  EXPECT_NE(zelmor::testing::widgetImage(window), clicked);
}

TEST_F(MascotTest, PressesOutsideTheSquareReachWhatLiesBelow) {
  Mascot* mascot = make(MascotMood::wave, true);
  // The bleed is transparent to input: the press goes to the widget under it.
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, host->mapTo(&window, QPoint(30, 30)));
  // The click was sent to the window and not to a widget, so Qt's own hit test chose the receiver.
  EXPECT_EQ(under->presses, 1);
  EXPECT_GT(mascot->frame().tapAge, 1);
  // A rectangle wider than its square passes on presses beside the square.
  mascot->setGeometry(0, 50, 200, 100);
  // The square now spans x 50 to 150, so 20 lies beside it. The mascot leaves this press
  // unaccepted, and Qt passes it up to the parent, host.
  QTest::mousePress(mascot, Qt::LeftButton, {}, QPoint(20, 50));
  EXPECT_EQ(host->presses, 1);
  QTest::mouseRelease(mascot, Qt::LeftButton, {}, QPoint(20, 50));
  EXPECT_GT(mascot->frame().tapAge, 1);
}

TEST_F(MascotTest, ReducedMotionIsReadAtEveryPaintAndTheClockRunsOn) {
  Mascot* mascot = make(MascotMood::celebrate, true);
  clock.advance(400ms);
  appearance.setReduceMotion(true);
  MascotFrame frame = mascot->frame();
  EXPECT_TRUE(frame.still);
  EXPECT_EQ(frame.t, 0);
  EXPECT_EQ(frame.phase, 0);
  const QImage still = zelmor::testing::widgetImage(window);
  clock.advance(400ms);
  EXPECT_DOUBLE_EQ(mascot->time(), 0.8) << "the ticker runs on";
  EXPECT_EQ(zelmor::testing::widgetImage(window), still) << "nothing moves";

  QTest::mouseClick(mascot, Qt::LeftButton, {}, QPoint(50, 50));
  clock.advance(160ms);
  EXPECT_DOUBLE_EQ(mascot->frame().tapAge, 0.16) << "the tap's age is real time";
  EXPECT_EQ(zelmor::testing::widgetImage(window), still) << "a tap shows nothing";

  // 96 ms into the mix from 160 to 4 the arm is still on its way; 1408 ms more make 1504, just
  // past the 1.5 s it needs to settle.
  mascot->setMood(MascotMood::sleepy);
  clock.advance(96ms);
  const double armL = mascot->frame().pose.armL;
  EXPECT_LT(armL, 100);
  EXPECT_GT(armL, 4) << "a mood change still mixes";
  clock.advance(1408ms);
  EXPECT_EQ(mascot->frame().pose.armL, 4);

  // Time ran on while the mascot stood still, so its frame resumes at the current time and not
  // where it froze.
  appearance.setReduceMotion(false);
  EXPECT_FALSE(mascot->frame().still);
  EXPECT_DOUBLE_EQ(mascot->frame().t, mascot->time());
}

}  // namespace
