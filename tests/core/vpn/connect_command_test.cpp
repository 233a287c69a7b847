// `zelmor-core connect` as a process, against a real `brenvik run` and the demo world on one
// simulated machine.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include "core/vpn/network_check.h"
#include "tests/core/desktop/service_process.h"
#include "tests/support/dev_world_process.h"

namespace {

using zelmor::testing::DevWorldProcess;
using zelmor::testing::ServiceProcess;

// An exit code of -1 stands for a command that crashed or did not end in time, so it cannot be
// mistaken for the command's own codes 0, 1 and 2.
struct CommandRun {
  int exitCode = -1;
  QStringList lines;
};

// The service, the world and the command are separate processes that meet in one folder: the world
// is given the service's sim folder, and the command learns the configuration file and the
// service's socket from its environment.
class ConnectCommandTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    ASSERT_TRUE(QDir().mkpath(_dir.filePath(QStringLiteral("service"))));
    // The service comes up before the world, whose --sim-dir lies inside the service's folder.
    ASSERT_TRUE(_service.start()) << _service.output();
    ASSERT_TRUE(_world.start(_dir.filePath(QStringLiteral("world")),
                             {QStringLiteral("--sim-dir"), _dir.filePath(QStringLiteral("service/sim"))}));
    ASSERT_TRUE(_world.writeAppConfig(_dir.filePath(QStringLiteral("zelmor.conf"))));
  }

  void TearDown() override {
    EXPECT_TRUE(_world.stop());
    _service.stop();
  }

  CommandRun connect(const QStringList& options = {}, int limitMs = 60'000) {
    QProcess command;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZELMOR_CONFIG"), _dir.filePath(QStringLiteral("zelmor.conf")));
    environment.insert(QStringLiteral("ZELMOR_PIPE"), QString::fromStdString(_service.socketPath()));
    // These folders lie inside the test's own, so the command neither reads nor changes the
    // settings of the user who runs the tests.
    environment.insert(QStringLiteral("LOCALAPPDATA"), _dir.filePath(QStringLiteral("local")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), _dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("TEMP"), _dir.filePath(QStringLiteral("temp")));
    // A bus address that leads nowhere keeps the command off the desktop session of the machine
    // running the tests.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=/nonexistent/zelmor-no-bus"));
    // Under the leak checker: OpenSSL's per-thread error state outlives the network threads.
    QFile suppressions(_dir.filePath(QStringLiteral("lsan.supp")));
    if (suppressions.open(QIODevice::WriteOnly)) suppressions.write("leak:libcrypto.so\n");
    suppressions.close();
    environment.insert(QStringLiteral("LSAN_OPTIONS"),
                       QStringLiteral("suppressions=") + suppressions.fileName());
    command.setProcessEnvironment(environment);
    command.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    command.start(QStringLiteral(ZELMOR_CORE_PATH), QStringList{QStringLiteral("connect")} + options);
    CommandRun run;
    // On a time-out the result keeps its -1 and no lines, and the destructor of QProcess kills the
    // command that is still running.
    if (!command.waitForFinished(limitMs)) return run;
    // QProcess gives a meaningful exit code only after a normal exit, so a crash is turned into
    // -1.
    run.exitCode = command.exitStatus() == QProcess::NormalExit ? command.exitCode() : -1;
    run.lines =
        QString::fromUtf8(command.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return run;
  }

  // Requests the world recorded for the path.
  int worldRequests(const QString& path) const {
    QFile received(_dir.filePath(QStringLiteral("world/received.jsonl")));
    // An unreadable record gives -1, which keeps it apart from a record without a matching
    // request.
    if (!received.open(QIODevice::ReadOnly)) return -1;
    int count = 0;
    for (const QByteArray& line : received.readAll().split('\n')) {
      // A line that is not JSON yields an empty object and so an empty path, which does not match.
      const QJsonObject request = QJsonDocument::fromJson(line).object();
      if (request.value(QStringLiteral("path")).toString().endsWith(path)) ++count;
    }
    return count;
  }

  QTemporaryDir _dir;
  // The initializer reads _dir, so _dir has to be declared above it.
  ServiceProcess _service{ZELMOR_BRENVIK_PATH, _dir.filePath(QStringLiteral("service")).toStdString()};
  DevWorldProcess _world;
};

TEST_F(ConnectCommandTest, ConnectsPrintsTheTrafficOfTheCheckAndDisconnects) {
  const CommandRun run = connect();
  const std::string output = run.lines.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(run.exitCode, 0) << output;
  ASSERT_FALSE(run.lines.isEmpty());
  const QRegularExpression traffic(QStringLiteral("^traffic rx=(\\d+) tx=(\\d+)$"));
  // The traffic line has to be the very first line of output, ahead of the log lines that the
  // following checks look for.
  const QRegularExpressionMatch numbers = traffic.match(run.lines.first());
  ASSERT_TRUE(numbers.hasMatch()) << output;
  // The network check downloads at least this much through the tunnel, so a smaller count would
  // mean that its bytes went another way.
  EXPECT_GE(numbers.captured(1).toLongLong(), zelmor::NetworkCheck::enoughBytes);
  // filter() matches parts of lines, so the size check proves that the run was started exactly
  // once.
  EXPECT_TRUE(run.lines.filter(QStringLiteral("[connect] ▶ RUN source=button")).size() == 1) << output;
  EXPECT_EQ(run.lines.filter(QStringLiteral("[connect] ■ RUN END CONNECTED")).size(), 1) << output;
  EXPECT_TRUE(run.lines.contains(QStringLiteral("[connect] disconnect (button)"))) << output;
  EXPECT_TRUE(run.lines.contains(QStringLiteral("[tunnel] disconnected -> connected"))) << output;
  EXPECT_TRUE(run.lines.contains(QStringLiteral("[tunnel] connected -> disconnected"))) << output;
}

TEST_F(ConnectCommandTest, WithNoServerAnsweringNothingComesThroughAndItFails) {
  // Tells the simulated engine that no endpoint answers, so tunnels come up but carry nothing. It
  // is written before the command starts, so it holds from the first attempt on.
  QFile engine(_dir.filePath(QStringLiteral("service/sim/xray-engine.json")));
  ASSERT_TRUE(engine.open(QIODevice::WriteOnly));
  engine.write(R"({"endpoints": {"*": {"answers": false}}})");
  engine.close();
  // Sixteen attempts in the real world, each failing its traffic checks.
  const CommandRun run = connect({}, 240'000);
  const std::string output = run.lines.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(run.exitCode, 1) << output;
  EXPECT_TRUE(run.lines.filter(QStringLiteral("traffic rx=")).isEmpty()) << output;
  EXPECT_FALSE(
      run.lines.filter(QStringLiteral("[connect]     traffic check 2: NOTHING CAME THROUGH")).isEmpty())
      << output;
  // Four servers, the list once more, four others; no host and transport twice.
  const QStringList servers = run.lines.filter(QRegularExpression(QStringLiteral("^\\[connect\\] server ")));
  // Fatal, because servers[4] is read below.
  ASSERT_EQ(servers.size(), 8) << output;
  // Indexes 0 to 3 are the first pass and 4 to 7 the second, and only the latter carry the suffix.
  for (qsizetype index = 0; index < servers.size(); ++index)
    EXPECT_EQ(servers[index].endsWith(QStringLiteral(" (second pass)")), index >= 4) << output;
  const QString secondPass = QStringLiteral("[connect] out of servers: the list once more (second pass)");
  EXPECT_EQ(run.lines.count(secondPass), 1) << output;
  // The announcement has to stand directly above the fifth server line, so the list is fetched
  // between the passes and not earlier.
  EXPECT_EQ(run.lines.indexOf(secondPass), run.lines.indexOf(servers[4]) - 1) << output;
  const QRegularExpression attempt(QStringLiteral("^\\[connect\\]   attempt \\d+: (\\S+) to (\\S+) "));
  QSet<QString> pairs;
  qsizetype attempts = 0;
  for (const QString& line : run.lines) {
    const QRegularExpressionMatch match = attempt.match(line);
    if (!match.hasMatch()) continue;
    ++attempts;
    // Host first, then transport: "attempt 1: vless to a " gives "a|vless". A key met twice means
    // that the run repeated something it had already tried.
    const QString pair = match.captured(2) + QLatin1Char('|') + match.captured(1);
    EXPECT_FALSE(pairs.contains(pair)) << qPrintable(pair);
    pairs.insert(pair);
  }
  // At least one attempt for each of the eight servers. It also keeps the loop above from passing
  // without a single matching line.
  EXPECT_GE(attempts, 8) << output;
  const QStringList end = run.lines.filter(QStringLiteral("[connect] ■ RUN END unreachable"));
  ASSERT_EQ(end.size(), 1) << output;
  EXPECT_TRUE(end.front().contains(QStringLiteral(" servers=8 second_pass=true "))) << output;
  // The command's own fetch, then the second pass's.
  EXPECT_EQ(worldRequests(QStringLiteral("/config/list")), 2) << output;
}

TEST_F(ConnectCommandTest, AHostOutsideTheListIsAUsageError) {
  // Code 2 sets a wrong argument apart from code 1, with which a run that found no working server
  // ends.
  EXPECT_EQ(connect({QStringLiteral("nowhere.example")}).exitCode, 2);
}

}  // namespace
