/*
 * Checks the hand-driven clock the other timing tests stand on: a ManualClock becomes
 * Clock::current() when constructed, and delays, timers and callAfter calls then run only inside
 * advance() or advanceToNext(). Each test schedules work, moves time by an exact amount and
 * compares the wall clock, the monotonic clock and the calls still pending. Handles and probes are
 * declared after the clock, so they are destroyed before it.
 */
#include "tests/support/manual_clock.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/runtime/timer.h"
#include "tests/support/task_probe.h"

namespace {

using namespace std::chrono_literals;
using zelmor::Clock;
using zelmor::Timer;
using zelmor::testing::ManualClock;
using zelmor::testing::TaskProbe;

TEST(ManualClock, InstallsItselfWhileItLivesAndPutsTheOldClockBack) {
  Clock* before = &Clock::current();
  {
    ManualClock clock;
    EXPECT_EQ(&Clock::current(), &clock);
  }
  EXPECT_EQ(&Clock::current(), before);
}

TEST(ManualClock, ADelayEndsExactlyAtItsDueTime) {
  ManualClock clock;
  const QDateTime start = clock.now();
  const Clock::Instant monotonicStart = clock.monotonicNow();
  // The coroutine schedules its wait as soon as it is called, so the 120 s count from this line:
  // 119,999 ms leave it pending and one more millisecond ends it.
  TaskProbe<> probe(zelmor::delay(120s));
  clock.advance(119'999ms);
  EXPECT_FALSE(probe.done());
  clock.advance(1ms);
  EXPECT_TRUE(probe.done());
  EXPECT_EQ(clock.now(), start.addSecs(120));
  EXPECT_EQ(clock.monotonicNow() - monotonicStart, 120s);
  EXPECT_EQ(zelmor::elapsedSince(monotonicStart), 120s);
}

QCoro::Task<int> hourlyChain(int hours, std::vector<QDateTime>& seen) {
  for (int i = 0; i < hours; ++i) {
    co_await zelmor::delay(1h);
    seen.push_back(Clock::current().now());
  }
  co_return hours;
}

TEST(ManualClock, AChainOfHoursRunsWithoutWaiting) {
  ManualClock clock;
  const QDateTime start = clock.now();
  std::vector<QDateTime> seen;
  // 24 * 30 = 720 waits of one hour, where each is scheduled only after the one before has ended.
  // A single advance() must therefore also run calls that did not exist when it began.
  TaskProbe<int> chain(hourlyChain(24 * 30, seen));
  int sixHourTicks = 0;
  Timer sync([&] { ++sixHourTicks; });
  sync.startPeriodic(6h);

  clock.advance(24h * 30);

  ASSERT_TRUE(chain.done());
  EXPECT_EQ(chain.value(), 720);
  ASSERT_EQ(seen.size(), 720u);
  EXPECT_EQ(seen.front(), start.addSecs(3600));
  EXPECT_EQ(seen.back(), start.addDays(30));
  // 720 hours at one tick per 6 hours make 120 ticks, the last exactly at the end of the advance,
  // which leaves a full 6 h to the next.
  EXPECT_EQ(sixHourTicks, 120);
  EXPECT_EQ(clock.pendingCalls(), 1u);  // the periodic timer's next tick
  EXPECT_EQ(clock.untilNext(), 6h);
}

TEST(ManualClock, CallsRunInDueOrderIncludingOnesScheduledOnTheWay) {
  ManualClock clock;
  std::vector<std::string> order;
  std::vector<std::unique_ptr<zelmor::ScheduledCall>> calls;
  calls.push_back(clock.callAfter(20ms, [&] { order.push_back("b@20"); }));
  calls.push_back(clock.callAfter(10ms, [&] {
    order.push_back("a@10");
    // Scheduled while the clock stands at 10 ms, not at the advance's target of 50 ms, so these
    // two fall due at 15 ms and 110 ms.
    calls.push_back(clock.callAfter(5ms, [&] { order.push_back("c@15"); }));
    calls.push_back(clock.callAfter(100ms, [&] { order.push_back("late@110"); }));
  }));
  calls.push_back(clock.callAfter(20ms, [&] { order.push_back("b2@20"); }));
  clock.advance(50ms);
  // The two calls due at 20 ms run in the order they were scheduled.
  EXPECT_EQ(order, (std::vector<std::string>{"a@10", "c@15", "b@20", "b2@20"}));
  EXPECT_EQ(clock.elapsed(), 50ms);
  EXPECT_TRUE(clock.advanceToNext());
  EXPECT_EQ(order.back(), "late@110");
  EXPECT_EQ(clock.elapsed(), 110ms);
  EXPECT_FALSE(clock.advanceToNext());
}

TEST(ManualClock, DroppingTheHandleCancelsTheCall) {
  ManualClock clock;
  bool ran = false;
  auto call = clock.callAfter(1s, [&] { ran = true; });
  call.reset();
  clock.advance(2s);
  EXPECT_FALSE(ran);
  EXPECT_EQ(clock.pendingCalls(), 0u);
}

TEST(ManualClock, SettingTheWallClockMovesNeitherMonotonicTimeNorDueCalls) {
  ManualClock clock;
  bool ran = false;
  auto call = clock.callAfter(10s, [&] { ran = true; });
  const Clock::Instant before = clock.monotonicNow();
  const QDateTime jump(QDate(2030, 1, 1), QTime(0, 0));
  clock.setNow(jump);
  EXPECT_EQ(clock.now(), jump);
  EXPECT_EQ(clock.monotonicNow(), before);
  EXPECT_FALSE(ran);
  // The call is still due 10 s after it was scheduled, although the wall clock has jumped in
  // between.
  clock.advance(10s);
  EXPECT_TRUE(ran);
  EXPECT_EQ(clock.now(), jump.addSecs(10));
}

}  // namespace
