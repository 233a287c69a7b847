/*
 * Checks one-shot and periodic timers, including a callback that stops or destroys its own timer.
 * All but the last test move a ManualClock; the last uses the real event loop with zero intervals.
 */
#include "core/runtime/timer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <memory>

#include "tests/support/manual_clock.h"

namespace {

using namespace std::chrono_literals;
using zelmor::Timer;
using zelmor::testing::ManualClock;

TEST(Timer, OneShotFiresOnceAndStartingAgainStartsOver) {
  ManualClock clock;
  int fired = 0;
  Timer timer([&] { ++fired; });
  timer.start(1500ms);
  clock.advance(1000ms);
  // The first start would have fired at 1500 ms. Restarted at 1000 ms, the timer is due at 2500
  // ms, so it is still silent at 2000 ms.
  timer.start(1500ms);  // a debounce: the wait begins again
  clock.advance(1000ms);
  EXPECT_EQ(fired, 0);
  EXPECT_TRUE(timer.isActive());
  clock.advance(500ms);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(timer.isActive());
  clock.advance(10s);
  EXPECT_EQ(fired, 1);
}

TEST(Timer, PeriodicFiresEveryIntervalUntilItsCallbackStopsIt) {
  ManualClock clock;
  int fired = 0;
  std::unique_ptr<Timer> timer;
  timer = std::make_unique<Timer>([&] {
    if (++fired == 3) timer->stop();
  });
  timer->startPeriodic(400ms);
  clock.advance(399ms);
  EXPECT_EQ(fired, 0);
  // Enough time for 25 ticks in all, yet the callback stops the timer at the third, at 1200 ms.
  clock.advance(10s);
  EXPECT_EQ(fired, 3);
  EXPECT_FALSE(timer->isActive());
}

TEST(Timer, ItsCallbackMayDestroyIt) {
  ManualClock clock;
  int fired = 0;
  std::unique_ptr<Timer> timer;
  timer = std::make_unique<Timer>([&] {
    ++fired;
    // This destroys the timer whose callback is running, so the callback touches nothing
    // afterwards.
    timer.reset();
  });
  timer->startPeriodic(1s);
  clock.advance(5s);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(timer, nullptr);
  EXPECT_EQ(clock.pendingCalls(), 0u);
}

TEST(Timer, DestroyingAStartedTimerStopsIt) {
  ManualClock clock;
  int fired = 0;
  {
    Timer timer([&] { ++fired; });
    timer.start(1s);
  }
  clock.advance(2s);
  EXPECT_EQ(fired, 0);
}

TEST(Timer, TheSystemClockFiresThroughTheEventLoop) {
  // No manual clock: Qt's timers drive the calls. Zero intervals keep real waiting out of it.
  QEventLoop loop;
  int fired = 0;
  // Adding 100 makes a stray call of the stopped timer stand out in the count.
  Timer cancelled([&] { fired += 100; });
  cancelled.start(0ms);
  cancelled.stop();
  Timer timer([&] {
    ++fired;
    loop.quit();
  });
  timer.start(0ms);
  loop.exec();
  EXPECT_EQ(fired, 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(fired, 1);
}

}  // namespace
