#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <optional>

#include "core/app_log.h"
#include "core/desktop_settings.h"
#include "core/platform/preferences.h"
#include "tests/core/desktop/service_process.h"
#include "tests/support/app_log_lines.h"
#include "tests/support/app_stores.h"
#include "tests/support/manual_clock.h"
#include "tests/support/scoped_env.h"
#include "tests/support/task_probe.h"

namespace zelmor::testing {

// A real `brenvik run` on a socket of the test's own, which the app's pipe client finds, with the
// app's stores, settings and log in a folder of the test's own. `Base` is the GoogleTest fixture
// class (a parameterised test's too).
template <typename Base = ::testing::Test>
class LiveServiceFixture : public Base {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    _service.emplace(ZELMOR_BRENVIK_PATH, _dir.path().toStdString());
    _pipeEnv.emplace("ZELMOR_PIPE", QByteArray::fromStdString(_service->socketPath()));
    _localEnv.emplace("LOCALAPPDATA", _dir.filePath(QStringLiteral("app")).toUtf8());
    resetAppStores();
    Preferences::resetForTesting(_dir.filePath(QStringLiteral("preferences.json")));
    DesktopSettings::load();
    AppLog::init(QStringLiteral("test"));
    ASSERT_TRUE(_service->start()) << _service->output();
  }

  void TearDown() override {
    resetAppStores();
    _service.reset();
  }

  // Runs the task to its end on the event loop and gives its value.
  template <typename T>
  T run(QCoro::Task<T> task) {
    TaskProbe<T> probe(std::move(task));
    EXPECT_TRUE(spinUntil([&] { return probe.done(); }));
    return *probe.value();
  }
  void run(QCoro::Task<> task) {
    TaskProbe<> probe(std::move(task));
    EXPECT_TRUE(spinUntil([&] { return probe.done(); }));
  }

  static QStringList serviceLines() { return appLogLines(QStringLiteral("service")); }

  ManualClock _clock;
  QTemporaryDir _dir;
  std::optional<ServiceProcess> _service;
  std::optional<ScopedEnv> _pipeEnv;
  std::optional<ScopedEnv> _localEnv;
};

}  // namespace zelmor::testing
