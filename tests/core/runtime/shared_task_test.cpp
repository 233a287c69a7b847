/*
 * Checks that callers of join() share one run of asynchronous work: the first caller starts it,
 * later ones wait for the same result or exception, and the slot is empty once it ends. The work
 * waits on a Completion used as a gate, so each test decides when a run finishes, and the resumed
 * callers have their results by the time complete() or fail() returns.
 */
#include "core/runtime/shared_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/runtime/completion.h"
#include "tests/support/task_probe.h"

namespace {

using zelmor::Completion;
using zelmor::SharedTask;
using zelmor::testing::TaskProbe;

// Work that finishes when the test completes its gate.
QCoro::Task<int> gated(std::shared_ptr<Completion<int>> gate) {
  // The gate is a by-value parameter, so the suspended coroutine keeps its own share of it.
  co_return co_await zelmor::wait(gate);
}

TEST(SharedTask, CallersWhileInFlightJoinOneRunAndAllGetItsResult) {
  SharedTask<int> refresh;
  auto gate = Completion<int>::make();
  int starts = 0;
  auto start = [&] {
    ++starts;
    return gated(gate);
  };
  TaskProbe<int> first(refresh.join(start));
  TaskProbe<int> second(refresh.join(start));
  EXPECT_EQ(starts, 1);
  EXPECT_TRUE(refresh.inFlight());
  EXPECT_FALSE(first.done());

  gate->complete(42);
  EXPECT_EQ(first.value(), 42);
  EXPECT_EQ(second.value(), 42);
  EXPECT_FALSE(refresh.inFlight());

  // The first gate is already completed, so a fresh one is needed to hold the new run open.
  auto nextGate = Completion<int>::make();
  TaskProbe<int> third(refresh.join([&] {
    ++starts;
    return gated(nextGate);
  }));
  EXPECT_EQ(starts, 2);
  nextGate->complete(7);
  EXPECT_EQ(third.value(), 7);
}

TEST(SharedTask, AFailureReachesEveryCallerAndClearsTheSlot) {
  SharedTask<int> refresh;
  auto gate = Completion<int>::make();
  TaskProbe<int> first(refresh.join([&] { return gated(gate); }));
  TaskProbe<int> second(refresh.join([&] { return gated(gate); }));
  gate->fail(std::make_exception_ptr(std::runtime_error("no answer")));
  EXPECT_TRUE(first.failed());
  EXPECT_TRUE(second.failed());
  EXPECT_FALSE(refresh.inFlight());
}

TEST(SharedTask, ACallerThatJoinsAgainAsTheRunEndsStartsAFreshRun) {
  SharedTask<> sync;
  auto gate = Completion<int>::make();
  auto secondGate = Completion<int>::make();
  int starts = 0;
  // A coroutine lambda reads its captures from the closure object, which must outlive each
  // suspended run; hence a named local.
  auto run = [&](std::shared_ptr<Completion<int>> g) -> QCoro::Task<> {
    ++starts;
    co_await zelmor::wait(g);
  };
  std::optional<TaskProbe<>> again;
  auto caller = [&]() -> QCoro::Task<> {
    co_await sync.join([&] { return run(gate); });
    // This runs while gate->complete(1) is still resuming callers. The slot must be empty by then,
    // or this join would attach to the finished run and starts would stay at 1.
    again.emplace(sync.join([&] { return run(secondGate); }));
  };
  TaskProbe<> probe(caller());
  gate->complete(1);
  EXPECT_TRUE(probe.done());
  EXPECT_EQ(starts, 2);
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE(again->done());
  secondGate->complete(2);
  EXPECT_TRUE(again->done());
}

TEST(SharedTask, WorkThatFinishesAtOnceStillAnswersItsCaller) {
  SharedTask<int> lookup;
  // The task is already finished when join receives it, so no later completion comes to wake the
  // caller.
  auto immediate = []() -> QCoro::Task<int> { co_return 5; };
  TaskProbe<int> probe(lookup.join(immediate));
  EXPECT_EQ(probe.value(), 5);
  EXPECT_FALSE(lookup.inFlight());
}

}  // namespace
