/*
 * Checks withTimeout and spawn on the manual clock. withTimeout races a task against a limit and
 * gives an optional for work with a value, or a bool for void work; an exception from the work
 * passes through to the awaiting caller. spawn has no caller to pass an exception to, so its test
 * reads the log file back.
 */
#include "core/runtime/tasks.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

#include "core/app_log.h"
#include "tests/support/manual_clock.h"
#include "tests/support/scoped_env.h"
#include "tests/support/task_probe.h"

namespace {

using namespace std::chrono_literals;
using zelmor::testing::ManualClock;
using zelmor::testing::TaskProbe;

QCoro::Task<int> answerAfter(std::chrono::milliseconds wait, int value) {
  co_await zelmor::delay(wait);
  co_return value;
}

QCoro::Task<int> failAfter(std::chrono::milliseconds wait) {
  co_await zelmor::delay(wait);
  throw std::runtime_error("refused");
}

TEST(WithTimeout, GivesTheResultOfWorkThatEndsInTime) {
  ManualClock clock;
  TaskProbe<std::optional<int>> probe(zelmor::withTimeout(answerAfter(3500ms, 200), 5s));
  clock.advance(3500ms);
  ASSERT_TRUE(probe.done());
  EXPECT_EQ(probe.value(), std::optional<int>(200));
  EXPECT_EQ(clock.pendingCalls(), 0u);  // the limit's call went with it
}

TEST(WithTimeout, AbandonsWorkPastTheLimitAndDropsItsLateResult) {
  ManualClock clock;
  // The limit is reached at 5 s and the answer comes at 8 s. The later advance to 15 s lets the
  // abandoned work finish, which must not overwrite the empty result.
  TaskProbe<std::optional<int>> probe(zelmor::withTimeout(answerAfter(8s, 200), 5s));
  clock.advance(4999ms);
  EXPECT_FALSE(probe.done());
  clock.advance(1ms);
  ASSERT_TRUE(probe.done());
  EXPECT_EQ(*probe.value(), std::nullopt);
  clock.advance(10s);  // the late answer changes nothing
  EXPECT_EQ(*probe.value(), std::nullopt);
}

TEST(WithTimeout, PassesOnWhatTheWorkThrowsAndTellsVoidWorkApart) {
  ManualClock clock;
  TaskProbe<std::optional<int>> failing(zelmor::withTimeout(failAfter(1s), 5s));
  TaskProbe<bool> quick(zelmor::withTimeout(zelmor::delay(1s), 5s));
  TaskProbe<bool> slow(zelmor::withTimeout(zelmor::delay(45s), 8s));
  // 60 s covers every delay and limit above: the failure and the quick work at 1 s, and the slow
  // work's limit at 8 s.
  clock.advance(60s);
  EXPECT_TRUE(failing.failed());
  EXPECT_EQ(quick.value(), true);
  EXPECT_EQ(slow.value(), false);
}

TEST(Spawn, WhatAFireAndForgetTaskThrowsIsLoggedAsUncaught) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Set before AppLog::init, so that the log is set up with the temporary directory in place.
  const zelmor::testing::ScopedEnv local("LOCALAPPDATA", dir.path().toUtf8());
  ManualClock clock;
  zelmor::AppLog::resetForTesting();
  zelmor::AppLog::init(QStringLiteral("test"));

  // The closure is a temporary that is gone before the delay ends. That works only because the
  // lambda captures nothing.
  zelmor::spawn([]() -> QCoro::Task<> {
    co_await zelmor::delay(2s);
    throw std::runtime_error("flush broke");
  }());
  clock.advance(2s);

  QFile log(zelmor::AppLog::path());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(log.readAll());
  zelmor::AppLog::resetForTesting();
  // The stamp is the manual clock's time after the 2 s advance, so it can be compared as a
  // literal.
  EXPECT_TRUE(text.contains(QStringLiteral("2026-03-04 05:06:09.089 [uncaught] ERROR flush broke\n    ")))
      << text.toStdString();
}

}  // namespace
