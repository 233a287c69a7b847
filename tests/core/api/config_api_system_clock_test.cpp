// ConfigApi over the real Qt client on the system clock, against loopback hosts that drop what they
// are sent: the time-outs and the stagger of a race run on real timers here, as they do for users.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include "core/api/config_api.h"
#include "core/app_config.h"
#include "core/app_info.h"
#include "core/runtime/clock.h"
#include "tests/core/api/api_bases.h"
#include "tests/core/api/loopback_server.h"
#include "tests/core/app_test_folder.h"
#include "tests/support/app_log_lines.h"
#include "tests/support/app_stores.h"
#include "tests/support/task_probe.h"

namespace {

using namespace std::chrono_literals;
using zelmor::AppConfig;
using zelmor::AppInfo;
using zelmor::ConfigApi;
using zelmor::testing::LoopbackServer;
using zelmor::testing::runEventLoopUntil;
using zelmor::testing::SilentServer;
using zelmor::testing::TaskProbe;
using Json = nlohmann::ordered_json;

class ConfigApiSystemClockTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    ASSERT_EQ(&zelmor::Clock::current(), &zelmor::Clock::system());
    AppInfo::load(QStringLiteral("2.5.0"), 250);
    // The first two bases take the connection and never answer; the other three refuse it.
    const QStringList bases = {QStringLiteral("http://127.0.0.1:%1").arg(_silent[0].port()),
                               QStringLiteral("http://127.0.0.1:%1").arg(_silent[1].port()),
                               QStringLiteral("http://127.0.0.1:%1").arg(LoopbackServer::closedPort()),
                               QStringLiteral("http://127.0.0.1:%1").arg(LoopbackServer::closedPort()),
                               QStringLiteral("http://127.0.0.1:%1").arg(LoopbackServer::closedPort())};
    ASSERT_NO_FATAL_FAILURE(
        zelmor::testing::useApiBases(_dir.filePath(QStringLiteral("zelmor.conf")), bases));
    ASSERT_EQ(ConfigApi::bases(), bases);
    ConfigApi::resetForTesting();
  }

  void TearDown() override { zelmor::testing::resetAppStores(); }

  zelmor::testing::AppTestFolder _dir;
  SilentServer _silent[2];
};

TEST_F(ConfigApiSystemClockTest, TwoSilentBasesAndThreeRefusedEndTheRaceWithNoAddressAnswered) {
  TaskProbe<std::optional<Json>> call(ConfigApi::getJson(QStringLiteral("app/config")));
  // The bound is 7.5 s: the second silent base starts on the stagger and times out 5 s later. The
  // limit only tells a hang from an end.
  ASSERT_TRUE(runEventLoopUntil([&call] { return call.done(); }, 10s));
  ASSERT_TRUE(call.value().has_value());
  EXPECT_FALSE(call.value()->has_value());

  QStringList lines = zelmor::testing::appLogLines(QStringLiteral("api"));
  static const QRegularExpression elapsed(QStringLiteral(" in [0-9]+ ms$"));
  for (QString& line : lines)
    line.replace(elapsed, QStringLiteral(" in <ms> ms"));
  const QString timedOut =
      QStringLiteral("GET 127.0.0.1 /app/config: FAILED timed out after 5000 ms in <ms> ms");
  const QString refused = QStringLiteral("GET 127.0.0.1 /app/config: FAILED Connection refused in <ms> ms");
  const QStringList expected{timedOut, refused,
                             refused,  refused,
                             timedOut, QStringLiteral("GET app/config: NO ADDRESS ANSWERED (5 tried)")};
  EXPECT_EQ(lines.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
}

}  // namespace
