// `zelmor-core netcheck` against the demo world as a process, then with it stopped, and its
// explainer answer with and without a real `brenvik run`.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <optional>

#include "tests/core/desktop/service_process.h"
#include "tests/support/core_command_environment.h"
#include "tests/support/core_command_run.h"
#include "tests/support/dev_world_process.h"

namespace {

using zelmor::testing::CommandRun;
using zelmor::testing::coreCommandEnvironment;
using zelmor::testing::DevWorldProcess;
using zelmor::testing::runCoreCommand;
using zelmor::testing::ServiceProcess;

class NetcheckCommandTest : public ::testing::Test {
protected:
  // A fatal failure here keeps GoogleTest from running the test body, so no command runs without a
  // directory.
  void SetUp() override { ASSERT_TRUE(_dir.isValid()); }

  // Each run is a new process, and the runs of one test share its directory, so what one run
  // stores the next one finds. Without a pipe the command gets a path where nothing listens, which
  // keeps a service already running on this machine from answering.
  CommandRun netcheck(const QStringList& options, const QString& pipe = {}) {
    QProcessEnvironment environment = coreCommandEnvironment(_dir.path());
    environment.insert(QStringLiteral("ZELMOR_PIPE"),
                       pipe.isEmpty() ? _dir.filePath(QStringLiteral("no-service")) : pipe);
    environment.insert(QStringLiteral("TEMP"), _dir.filePath(QStringLiteral("temp")));
    return runCoreCommand(QStringList{QStringLiteral("netcheck")} + options, environment);
  }

  QTemporaryDir _dir;
};

TEST_F(NetcheckCommandTest, TheDemoWorldIsOnlineAndCarriesTrafficAndWithoutItTheNetworkIsOffline) {
  DevWorldProcess world;
  ASSERT_TRUE(world.start(_dir.filePath(QStringLiteral("world"))));
  ASSERT_TRUE(world.writeAppConfig(_dir.filePath(QStringLiteral("zelmor.conf"))));
  const CommandRun online = netcheck({});
  EXPECT_EQ(online.exitCode, 0);
  // The lines are indexed below, so a wrong count has to end the test here.
  ASSERT_EQ(online.lines.size(), 3) << online.lines.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(online.lines[0], QStringLiteral("internet online"));
  EXPECT_EQ(online.lines[1], QStringLiteral("traffic true"));
  // Whatever this machine's own network is.
  EXPECT_TRUE(QStringList({QStringLiteral("network wifi"), QStringLiteral("network cellular"),
                           QStringLiteral("network other"), QStringLiteral("network none")})
                  .contains(online.lines[2]))
      << online.lines[2].toStdString();

  // The configuration stays in place, so the second run probes the same addresses with nobody
  // behind them.
  EXPECT_TRUE(world.stop());
  const CommandRun offline = netcheck({});
  // Being offline is a result, not an error, so the exit code is still 0.
  EXPECT_EQ(offline.exitCode, 0);
  ASSERT_EQ(offline.lines.size(), 3) << offline.lines.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(offline.lines[0], QStringLiteral("internet offline"));
  EXPECT_EQ(offline.lines[1], QStringLiteral("traffic false"));
  // This line describes the machine and not the demo world, so stopping the world must leave it as
  // it was.
  EXPECT_EQ(offline.lines[2], online.lines[2]);
}

TEST_F(NetcheckCommandTest, TheExplainerIsNeededUntilTheServiceHasAnswered) {
  // Run twice, because a command that marked the explainer as done merely by being asked would say
  // false the second time.
  for (int run = 0; run < 2; ++run) {
    const CommandRun noService = netcheck({QStringLiteral("--explainer")});
    EXPECT_EQ(noService.exitCode, 0);
    EXPECT_EQ(noService.lines, QStringList{QStringLiteral("explainer true")});
  }
  {
    // Lives only in this block, so the run after it has no service to ask.
    ServiceProcess service(ZELMOR_BRENVIK_PATH, _dir.filePath(QStringLiteral("service")).toStdString());
    ASSERT_TRUE(service.start()) << service.output();
    const CommandRun answered =
        netcheck({QStringLiteral("--explainer")}, QString::fromStdString(service.socketPath()));
    EXPECT_EQ(answered.exitCode, 0);
    EXPECT_EQ(answered.lines, QStringList{QStringLiteral("explainer false")});
  }
  // Kept in the preferences: no explainer again, with the service gone.
  const CommandRun later = netcheck({QStringLiteral("--explainer")});
  EXPECT_EQ(later.lines, QStringList{QStringLiteral("explainer false")});
}

TEST_F(NetcheckCommandTest, AnOptionItDoesNotKnowIsAUsageError) {
  const CommandRun run = netcheck({QStringLiteral("--fast")});
  // A usage error has its own exit code and prints no result line, so it can't be mistaken for an
  // answer.
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_TRUE(run.lines.isEmpty());
}

}  // namespace
