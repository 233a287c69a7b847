/*
 * Runs real GlobeDial widgets on a manual clock and checks what the painter would be given.
 * Advancing the clock moves the dial's time, state changes stamp that time and start fades, and
 * painting the canvas carries the spin forward. The canvas is a sibling of the dial in the same
 * window, so its geometry, visibility and lifetime have to be kept in step with the dial by code.
 * In each test the clock and the guard are declared before the widgets, so they outlive them.
 */
#include "ui/widgets/globe_dial.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "tests/support/manual_clock.h"
#include "tests/ui/fake_appearance.h"
#include "tests/ui/theme_guard.h"
#include "tests/ui/widget_image.h"
#include "ui/palette.h"
#include "ui/widgets/globe_dial_painter.h"

namespace {

using namespace std::chrono_literals;
using zelmor::AppTheme;
using zelmor::GeoPoint;
using zelmor::GlobeDial;
using zelmor::GlobeDialPainter;
using zelmor::HeroState;
using zelmor::testing::FakeAppearance;
using zelmor::testing::ManualClock;
using zelmor::testing::ThemeGuard;
using zelmor::testing::widgetImage;

const std::optional<GeoPoint> london = GeoPoint::city(QStringLiteral("London"));

// A dial of side 200 in a window with room for its bleed.
struct Shown {
  QWidget window;
  // Owned by the window through Qt's parent link, so it is not deleted here.
  GlobeDial* dial;

  explicit Shown(HeroState state) {
    window.resize(400, 400);
    dial = new GlobeDial(200, state, london, &window);
    dial->move(100, 100);
    window.show();
  }
};

TEST(GlobeDial, TimeComesFromTheFrameTicker) {
  ManualClock clock;
  ThemeGuard guard;
  Shown shown(HeroState::connecting);
  EXPECT_EQ(shown.dial->time(), 0);
  clock.advance(160ms);
  EXPECT_NEAR(shown.dial->time(), 0.16, 1e-9);
  EXPECT_EQ(shown.dial->frame().t, shown.dial->time());
  // Hiding the window hides the dial with it. The second that passes next must not be added to its
  // time, or the animation would jump when shown again.
  shown.window.hide();
  clock.advance(1s);
  EXPECT_NEAR(shown.dial->time(), 0.16, 1e-9) << "no frames while hidden";
}

TEST(GlobeDial, ConnectAndFailureTimesAreSetByNewStatesAndNeverCleared) {
  ManualClock clock;
  ThemeGuard guard;
  Shown created(HeroState::connected);
  EXPECT_FALSE(created.dial->connectedAt()) << "created connected: no ripple, pop or shake";
  // Has no parent and is never shown: the rule for a dial created in a state holds before any
  // frame has run.
  GlobeDial failedFromTheStart(200, HeroState::failed, london);
  EXPECT_FALSE(failedFromTheStart.failedAt());

  Shown shown(HeroState::disconnected);
  clock.advance(1s);
  shown.dial->setState(HeroState::connecting);
  EXPECT_FALSE(shown.dial->connectedAt());
  clock.advance(500ms);
  shown.dial->setState(HeroState::connected);
  ASSERT_TRUE(shown.dial->connectedAt());
  // 1 s as disconnected plus 0.5 s as connecting gives 1.5 on the dial's own time.
  EXPECT_NEAR(*shown.dial->connectedAt(), 1.5, 1e-9);
  clock.advance(250ms);
  shown.dial->setState(HeroState::connected);
  // Setting connected again at 1.75 must not restamp the time, or the effects that count from it
  // would start over.
  EXPECT_NEAR(*shown.dial->connectedAt(), 1.5, 1e-9) << "the same state again is no change";
  shown.dial->setState(HeroState::failed);
  ASSERT_TRUE(shown.dial->failedAt());
  EXPECT_NEAR(*shown.dial->failedAt(), 1.75, 1e-9);
  EXPECT_NEAR(*shown.dial->connectedAt(), 1.5, 1e-9) << "never cleared";
  clock.advance(2s);
  shown.dial->setState(HeroState::disconnected);
  EXPECT_NEAR(*shown.dial->failedAt(), 1.75, 1e-9);
}

TEST(GlobeDial, AdvancesItsSpinOncePerFrame) {
  ManualClock clock;
  ThemeGuard guard;
  Shown shown(HeroState::connecting);
  clock.advance(32ms);
  // This paint leaves the spin's last time at 32 ms, so the paint after the next step measures
  // exactly 16 ms.
  widgetImage(*shown.dial->canvas());
  const double lon = shown.dial->spin().lon;
  widgetImage(*shown.dial->canvas());
  EXPECT_EQ(shown.dial->spin().lon, lon) << "a second paint of the same frame";
  clock.advance(16ms);
  widgetImage(*shown.dial->canvas());
  // 70 x 0.016 is 1.12 degrees. Had the repeated paint moved the spin too, the sum would be off.
  EXPECT_NEAR(shown.dial->spin().lon, lon + 70 * 0.016, 1e-9) << "spinning: 70 degrees a second";
}

TEST(GlobeDial, FadesRunOnTweens) {
  ManualClock clock;
  ThemeGuard guard;
  Shown shown(HeroState::disconnected);
  EXPECT_EQ(shown.dial->frame().glow, 0);
  EXPECT_EQ(shown.dial->frame().lit, 0);
  // The dial starts disconnected with both fades at 0, and this change starts them. The readings
  // below fall 250, 450 and 550 ms after it; by the last one the glow's 500 ms are over, and it
  // must hold at 0.5 and not overshoot.
  shown.dial->setState(HeroState::connecting);
  clock.advance(250ms);
  EXPECT_NEAR(shown.dial->frame().glow, 0.25, 1e-9) << "half way to 0.5 over 500 ms";
  clock.advance(200ms);
  EXPECT_NEAR(shown.dial->frame().lit, 0.5, 1e-9) << "400 ms: the lit stars at half over half";
  clock.advance(100ms);
  EXPECT_NEAR(shown.dial->frame().glow, 0.5, 1e-9);

  Shown connected(HeroState::connected);
  EXPECT_EQ(connected.dial->frame().glow, 1) << "a new dial starts at its state's values";
  EXPECT_EQ(connected.dial->frame().lit, 1);
}

TEST(GlobeDial, PaintsOnACanvasPastItsSquareThatLetsInputThrough) {
  ManualClock clock;
  ThemeGuard guard;
  ThemeGuard::use(AppTheme::Choice::light);
  Shown shown(HeroState::connected);
  QWidget* canvas = shown.dial->canvas();
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(shown.dial->size(), QSize(200, 200));
  EXPECT_EQ(canvas->parentWidget(), &shown.window);
  // 0.12 x 200 = 24, so the canvas starts at 100 - 24 = 76 and measures 200 + 2 x 24 = 248.
  EXPECT_EQ(canvas->geometry(), QRect(76, 76, 248, 248)) << "0.12 S past every side";
  EXPECT_TRUE(canvas->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(canvas->isVisible());
  // The canvas covers this point as well, but childAt passes over widgets that are transparent for
  // mouse events.
  EXPECT_EQ(shown.window.childAt(QPoint(200, 200)), shown.dial) << "hits land on the dial's square";

  ThemeGuard::use(AppTheme::Choice::dark);
  // One frame is let through after the theme change before the new geometry is read.
  clock.advance(16ms);
  // The bleed may be a fraction while widget geometry is whole pixels, so it is rounded up and the
  // glow is not clipped.
  const int bleed = static_cast<int>(std::ceil(GlobeDialPainter::bleed(200, true)));
  EXPECT_EQ(canvas->geometry(), QRect(100 - bleed, 100 - bleed, 200 + 2 * bleed, 200 + 2 * bleed))
      << "to the night glow's reach";

  // No clock step follows: the canvas has to move with the dial at once, not at the next frame.
  shown.dial->move(120, 90);
  EXPECT_EQ(canvas->geometry().topLeft(), QPoint(120 - bleed, 90 - bleed)) << "follows the dial";
  // Hiding a widget hides its children, but the canvas is the window's child, so the dial must
  // pass its own visibility on.
  shown.dial->hide();
  EXPECT_FALSE(canvas->isVisible());
  shown.dial->show();
  EXPECT_TRUE(canvas->isVisible());
}

TEST(GlobeDial, ReadsReducedMotionAndLayoutDirectionAtEveryFrame) {
  ManualClock clock;
  ThemeGuard guard;
  FakeAppearance appearance;
  Shown shown(HeroState::connected);
  EXPECT_FALSE(shown.dial->frame().still);
  // The clock stands still in this test, so frame() has to read the setting when called and cannot
  // rely on a value stored at an earlier tick.
  appearance.setReduceMotion(true);
  EXPECT_TRUE(shown.dial->frame().still);
  EXPECT_FALSE(shown.dial->frame().rightToLeft);
  shown.dial->setLayoutDirection(Qt::RightToLeft);
  EXPECT_TRUE(shown.dial->frame().rightToLeft);
}

TEST(GlobeDial, ADeletedDialTakesItsCanvasAndAWindowMayGoFirst) {
  ManualClock clock;
  ThemeGuard guard;
  QWidget window;
  auto* dial = new GlobeDial(120, HeroState::connecting, std::nullopt, &window);
  window.show();
  // QPointer turns null when its object is destroyed, so it can be tested after the delete. No
  // event loop runs in between, so a deferred deletion would fail the check.
  const QPointer<QWidget> canvas = dial->canvas();
  delete dial;
  EXPECT_TRUE(canvas.isNull());
  {
    auto other = std::make_unique<QWidget>();
    // The window owns the dial and the canvas and destroys them as its children. Whichever goes
    // first, the other must not touch it afterwards.
    new GlobeDial(120, HeroState::connected, london, other.get());
    other->show();
    clock.advance(50ms);
  }  // the window deletes the dial and its canvas in either order
  // Nothing is left to compare: getting here without a crash is the result.
  SUCCEED();
}

}  // namespace
