// The system clock on the real Qt event loop: what the manual clock cannot show.
#include "core/runtime/clock.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/core/api/loopback_server.h"

namespace {

using namespace std::chrono_literals;
using zelmor::Clock;
using zelmor::ScheduledCall;
using zelmor::testing::runEventLoopUntil;

TEST(SystemClock, AHandleNamesItsOwnCallOnly) {
  Clock& clock = Clock::system();
  int firstRan = 0;
  int secondRan = 0;
  int cancelledRan = 0;
  std::unique_ptr<ScheduledCall> first = clock.callAfter(0ms, [&] { ++firstRan; });
  ASSERT_TRUE(runEventLoopUntil([&] { return firstRan == 1; }, 5s));

  // Qt hands the released timer id to the next timer: the handle of the call that ran, dropped
  // now, must leave that newer call alone.
  std::unique_ptr<ScheduledCall> cancelled = clock.callAfter(1ms, [&] { ++cancelledRan; });
  std::unique_ptr<ScheduledCall> second = clock.callAfter(20ms, [&] { ++secondRan; });
  first.reset();
  cancelled.reset();
  EXPECT_TRUE(runEventLoopUntil([&] { return secondRan == 1; }, 5s));
  EXPECT_EQ(cancelledRan, 0);
  second.reset();  // after its call ran: harmless
  EXPECT_EQ(firstRan, 1);
  EXPECT_EQ(secondRan, 1);
}

TEST(SystemClock, ACallThatDropsItsOwnHandleStillLetsTheNextOneRun) {
  Clock& clock = Clock::system();
  std::unique_ptr<ScheduledCall> chained;
  int ran = 0;
  // Each call drops its own handle and schedules the next in the same slot, as a stagger timer does.
  std::function<void()> step = [&] {
    if (++ran < 5) chained = clock.callAfter(1ms, step);
  };
  chained = clock.callAfter(0ms, step);
  EXPECT_TRUE(runEventLoopUntil([&] { return ran == 5; }, 5s));
}

}  // namespace
