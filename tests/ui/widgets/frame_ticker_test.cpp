/*
 * Drives the shared frame ticker with a hand-moved clock and counts the callbacks of its
 * listeners. Activating a listener starts the ticker if needed, and deactivating the last one
 * stops it. The clock is never passed in: the ticker picks up the current one when a listener
 * joins, so a listener must leave before its clock ends.
 */
#include "ui/widgets/frame_ticker.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/manual_clock.h"
#include "ui/widgets/frame_listener.h"

namespace {

using namespace std::chrono_literals;
using zelmor::FrameListener;
using zelmor::FrameTicker;
using zelmor::testing::ManualClock;

TEST(FrameTicker, TicksEvery16MsOnlyWhileAListenerIsActive) {
  ManualClock clock;
  int aFrames = 0;
  int bFrames = 0;
  FrameListener a([&] { ++aFrames; });
  FrameListener b([&] { ++bFrames; });
  EXPECT_FALSE(FrameTicker::shared().isRunning()) << "made but not shown: no frames";
  clock.advance(100ms);
  EXPECT_EQ(aFrames, 0);

  a.setActive(true);
  EXPECT_TRUE(FrameTicker::shared().isRunning());
  clock.advance(15ms);
  EXPECT_EQ(aFrames, 0);
  clock.advance(1ms);
  EXPECT_EQ(aFrames, 1);
  b.setActive(true);
  // 160 ms is ten frames of 16 ms: a goes from 1 to 11, and b, which joined right after a frame,
  // gets 10.
  clock.advance(160ms);
  EXPECT_EQ(aFrames, 11);
  EXPECT_EQ(bFrames, 10) << "one ticker for all: b joins a's rhythm";
  EXPECT_EQ(FrameTicker::shared().activeListeners(), 2u);

  a.setActive(false);
  b.setActive(false);
  EXPECT_FALSE(FrameTicker::shared().isRunning());
  // The call for the next frame must be withdrawn as well, not left to fire with nobody listening.
  EXPECT_EQ(clock.pendingCalls(), 0u);
  clock.advance(1s);
  EXPECT_EQ(aFrames, 11);
}

TEST(FrameTicker, ADrawingsTimeCountsFromItsCreationWhetherItTicksOrNot) {
  ManualClock clock;
  clock.advance(5s);
  FrameListener listener([] {});
  EXPECT_EQ(listener.seconds(), 0.0);
  clock.advance(250ms);
  EXPECT_DOUBLE_EQ(listener.seconds(), 0.25);
  listener.setActive(true);
  // 0.25 s + 1.75 s = 2 s, so becoming active does not restart the count.
  clock.advance(1750ms);
  EXPECT_DOUBLE_EQ(listener.seconds(), 2.0);
}

TEST(FrameTicker, AListenerMayEndItselfOrAnotherDuringAFrame) {
  ManualClock clock;
  int survivorFrames = 0;
  auto victim = std::make_unique<FrameListener>([] { ADD_FAILURE() << "ended before its turn"; });
  std::unique_ptr<FrameListener> self;
  FrameListener first([&] { victim.reset(); });
  // The callback destroys the listener that is running it, so the ticker must not touch that
  // listener after the call.
  self = std::make_unique<FrameListener>([&] { self.reset(); });
  FrameListener survivor([&] { ++survivorFrames; });
  // Activation order matters: first runs ahead of victim and ends it within the same frame, before
  // its turn.
  first.setActive(true);
  victim->setActive(true);
  self->setActive(true);
  survivor.setActive(true);
  // Two frames: the second shows that the ticker carries on after listeners vanished during the
  // first.
  clock.advance(32ms);
  EXPECT_FALSE(victim);
  EXPECT_FALSE(self);
  EXPECT_EQ(survivorFrames, 2);
  first.setActive(false);
  survivor.setActive(false);
}

TEST(FrameTicker, MovesToTheClockThatIsCurrentWhenAListenerJoins) {
  int frames = 0;
  FrameListener listener([&] { ++frames; });
  {
    ManualClock first;
    listener.setActive(true);
    first.advance(16ms);
    EXPECT_EQ(frames, 1);
    // Leaving before the block ends lets the ticker drop the first clock while it still exists.
    listener.setActive(false);
  }
  ManualClock second;
  listener.setActive(true);
  second.advance(16ms);
  EXPECT_EQ(frames, 2);
  listener.setActive(false);
}

}  // namespace
