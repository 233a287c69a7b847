/*
 * Checks that onWorker runs a callable on another thread and brings its result or exception back
 * to the awaiting coroutine. waitFor spins the event loop meanwhile, which lets the caller resume
 * on the thread it started on.
 */
#include "core/runtime/worker.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <QThread>
#include <atomic>
#include <stdexcept>
#include <string>

namespace {

using zelmor::onWorker;

TEST(OnWorker, RunsTheWorkOffTheEventLoopAndResumesTheCallerOnIt) {
  QThread* const loopThread = QThread::currentThread();
  QThread* workThread = nullptr;
  QThread* resumedOn = nullptr;
  auto caller = [&]() -> QCoro::Task<std::string> {
    std::string answer = co_await onWorker([&workThread] {
      workThread = QThread::currentThread();
      return std::string(R"({"id":1,"ok":true})");
    });
    resumedOn = QThread::currentThread();
    co_return answer;
  };
  EXPECT_EQ(QCoro::waitFor(caller()), R"({"id":1,"ok":true})");
  EXPECT_NE(workThread, loopThread);
  EXPECT_EQ(resumedOn, loopThread);
}

TEST(OnWorker, WhatTheWorkThrowsReachesTheCaller) {
  auto caller = []() -> QCoro::Task<std::string> {
    try {
      // The explicit int return type makes this work with a value; a body that only throws would
      // deduce void.
      co_await onWorker([]() -> int { throw std::runtime_error("connect: no such file"); });
    } catch (const std::runtime_error& error) {
      co_return error.what();
    }
    co_return "no error";
  };
  EXPECT_EQ(QCoro::waitFor(caller()), "connect: no such file");
}

TEST(OnWorker, VoidWorkCompletes) {
  // Atomic because the worker increments it and this thread reads it.
  std::atomic<int> runs{0};
  QCoro::waitFor(onWorker([&runs] { ++runs; }));
  EXPECT_EQ(runs.load(), 1);
}

}  // namespace
