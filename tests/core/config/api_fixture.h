#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "core/api/config_api.h"
#include "core/app_config.h"
#include "core/app_info.h"
#include "core/app_log.h"
#include "core/config/region.h"
#include "core/config/remote_config.h"
#include "core/platform/preferences.h"
#include "tests/core/api/fake_http_client.h"
#include "tests/core/app_test_folder.h"
#include "tests/support/app_stores.h"
#include "tests/support/manual_clock.h"
#include "tests/support/scoped_env.h"
#include "tests/support/task_probe.h"

namespace zelmor::testing {

// The stores of the remote configuration and the region over a scripted configuration API, on
// virtual time, with their own preference file and app log.
class ConfigApiFixture : public ::testing::Test {
protected:
  // The first of the compiled-in API bases.
  static inline const QString firstBase = QStringLiteral("https://localhost:47443");

  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    AppConfig::resetForTesting();
    AppInfo::load(QStringLiteral("2.5.0"), 250);
    ConfigApi::setClientForTesting(_http);
    Region::setLocaleNameForTesting(QStringLiteral("C"));
  }

  void TearDown() override {
    while (_clock.advanceToNext()) {
    }
    resetAppStores();
  }

  // Runs the task on virtual time to its end.
  template <typename T>
  T finish(QCoro::Task<T> task) {
    TaskProbe<T> probe(std::move(task));
    while (!probe.done() && _clock.advanceToNext()) {
    }
    EXPECT_TRUE(probe.done());
    EXPECT_FALSE(probe.failed());
    return probe.value().value_or(T{});
  }

  void answer(const QByteArray& body, int status = 200) {
    _http->script(firstBase, {FakeHttpClient::answer(status, body)});
  }

  AppTestFolder _dir;
  ScopedEnv _zone{"TZ", QByteArray("UTC")};
  ManualClock _clock{QDateTime(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC)};
  std::shared_ptr<FakeHttpClient> _http = std::make_shared<FakeHttpClient>();
};

}  // namespace zelmor::testing
