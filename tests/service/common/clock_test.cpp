/*
 * Checks waiting on virtual and on real time. In the virtual-time tests a second thread waits
 * while the test thread moves the clock or fires an event, and the test thread first lets the wait
 * begin, so no real sleeping is needed. The last test swaps the clock the whole service reads.
 */
#include "service/common/clock.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "service/common/timing.h"

namespace brenvik {
namespace {

TEST(ManualClock, TimeMovesOnlyWhenAdvanced) {
  ManualClock clock;
  const SteadyTime start = clock.now();
  const WallTime wallStart = clock.wallNow();
  EXPECT_EQ(clock.now(), start);
  clock.advance(30s);
  EXPECT_EQ(clock.now() - start, 30s);
  EXPECT_EQ(clock.wallNow() - wallStart, 30s);
}

TEST(ManualClock, AWaitEndsAtItsDeadlineOnVirtualTime) {
  ManualClock clock;
  std::atomic<bool> done{false};
  bool result = true;
  std::thread waiter([&] {
    result = clock.waitFor(30s, [] { return false; });
    done = true;
  });
  // The 30 s count from the moment the wait begins. If time moved before that, 29 s and 1 s would
  // not reach the deadline.
  clock.waitForWaitsStarted(1);
  clock.advance(29s);
  clock.waitForWaiters(1);
  EXPECT_FALSE(done.load());
  clock.advance(1s);
  waiter.join();
  EXPECT_FALSE(result);
}

TEST(ManualClock, AnEventWakesItsWaiterWithoutTimeMoving) {
  ManualClock clock;
  ClockEvent event(clock);
  bool fired = false;
  std::thread waiter([&] { fired = event.waitFor(5s); });
  clock.waitForWaitsStarted(1);
  event.fire();
  waiter.join();
  EXPECT_TRUE(fired);
  EXPECT_TRUE(event.fired());
  // A fired event stays fired, so even a wait of no length succeeds.
  EXPECT_TRUE(event.waitFor(0s));
}

TEST(SystemClock, WaitsOnConditionsAndDeadlines) {
  SystemClock clock;
  EXPECT_TRUE(clock.waitFor(1h, [] { return true; }));
  EXPECT_FALSE(clock.waitFor(0s, [] { return false; }));
  ClockEvent event(clock);
  std::thread firer([&] { event.fire(); });
  event.wait();
  firer.join();
  EXPECT_TRUE(event.fired());
}

TEST(ServiceClock, TestsInstallTheirOwn) {
  ManualClock clock;
  setServiceClock(&clock);
  EXPECT_EQ(&serviceClock(), &clock);
  setServiceClock(nullptr);
  EXPECT_NE(&serviceClock(), &clock);
}

}  // namespace
}  // namespace brenvik
