// Real first instances of the program (offscreen): the lock and the socket they leave when killed,
// and a start that cannot open a display.
#include <gtest/gtest.h>

#include <QFile>

#include "runner/single_instance.h"
#include "tests/runner/runner_home.h"

namespace zelmor::testing {
namespace {

TEST(FirstInstance, AKilledInstanceLeavesNothingThatBlocksTheNext) {
  RunnerHome home;
  home.writeOnboardedPreferences();
  QProcess* killed = home.start({QStringLiteral("--tray")}, home.environment());
  ASSERT_TRUE(home.waitUntilListening(killed)) << RunnerHome::finish(killed).err.toStdString();
  killed->kill();
  ASSERT_TRUE(killed->waitForFinished(static_cast<int>(RunnerHome::runLimit.count())));
  // Both stay behind, as after a crash or a power cut.
  ASSERT_TRUE(QFile::exists(home.lockPath()));
  ASSERT_TRUE(QFile::exists(home.socketPath()));
  ASSERT_FALSE(home.listening());

  {
    // The lock of the killed process is taken over.
    SingleInstance instance(home.runtimeFolder());
    EXPECT_EQ(instance.claim(), SingleInstance::Role::first);
  }

  // The next start is the first instance and listens on the socket the killed one left.
  QProcess* next = home.start({QStringLiteral("--tray")}, home.environment());
  ASSERT_TRUE(home.waitUntilListening(next)) << RunnerHome::finish(next).err.toStdString();
  {
    SingleInstance instance(home.runtimeFolder());
    EXPECT_EQ(instance.claim(), SingleInstance::Role::second);
  }
  const RunnerExit second = home.run({}, home.environment());
  ASSERT_TRUE(second.finished);
  EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
  // The show request did not end the first.
  EXPECT_EQ(next->state(), QProcess::Running);
  EXPECT_TRUE(home.listening());
}

TEST(FirstInstance, NoDisplayEndsWithOneAndOneLine) {
  RunnerHome home;
  home.writeOnboardedPreferences();
  QProcessEnvironment environment = home.environment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  const RunnerExit exit = home.run({}, environment);
  ASSERT_TRUE(exit.finished);
  EXPECT_EQ(exit.status, QProcess::NormalExit) << "Qt's fatal error aborted the process";
  EXPECT_EQ(exit.exitCode, 1);
  EXPECT_EQ(exit.err.count('\n'), 1) << exit.err.toStdString();
  EXPECT_TRUE(exit.err.endsWith('\n')) << exit.err.toStdString();
  EXPECT_TRUE(exit.err.startsWith("zelmor: ")) << exit.err.toStdString();

  // The failed start's lock does not hold the next one back.
  QProcess* next = home.start({QStringLiteral("--tray")}, home.environment());
  EXPECT_TRUE(home.waitUntilListening(next)) << RunnerHome::finish(next).err.toStdString();
}

}  // namespace
}  // namespace zelmor::testing
