// The zelmor-core command, run as a real process.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "tests/support/child_process.h"
#include "tests/support/core_command_environment.h"
#include "tests/support/dev_world_process.h"
#include "tests/support/scoped_env.h"

namespace {

TEST(ZelmorCoreCommand, LogWritesTheAppLogWithItsStartHeader) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The child process inherits this variable, so it writes its log below the temporary folder and
  // not into the user's own.
  const zelmor::testing::ScopedEnv local("LOCALAPPDATA", dir.path().toUtf8());
  const auto result = zelmor::testing::runChild(ZELMOR_CORE_PATH, {"log", "hello", "world"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const QString path = dir.filePath(QStringLiteral("Zelmor/logs/app.log"));
  // Standard output carries just the path of the log, so a caller can pick it up from there.
  EXPECT_EQ(result.out, path.toStdString() + "\n");
  QFile log(path);
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 3);  // header, the text, and the end of the last line
  EXPECT_TRUE(lines[0].contains(QStringLiteral(" [app] ════ START Zelmor 2.5 ("))) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral(", args [log, hello, world], release")));
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" [cli] hello world")));
}

// A call that lacks its arguments exits with 2 and explains itself on standard error, which leaves
// standard output free for results.
TEST(ZelmorCoreCommand, WithoutTextItShowsItsUsage) {
  const auto result = zelmor::testing::runChild(ZELMOR_CORE_PATH, {"log"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.err.find("usage: zelmor-core log"), std::string::npos);
}

TEST(ZelmorCoreCommand, APreferenceFileThatCannotBeReadIsKeptBesideTheNewOne) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // fetch-config runs against this local process, so it has to start before the command and is
  // stopped only after the command has finished.
  zelmor::testing::DevWorldProcess world;
  ASSERT_TRUE(world.start(dir.filePath(QStringLiteral("world"))));
  ASSERT_TRUE(world.writeAppConfig(dir.filePath(QStringLiteral("zelmor.conf"))));
  const QString folder = dir.filePath(QStringLiteral("config/Zelmor"));
  ASSERT_TRUE(QDir().mkpath(folder));
  // The user's answers with one byte gone wrong.
  const QByteArray bad = "{\"privacyAnswered\": true, \"isOnboardingPassed\" true}\n";
  {
    // The inner block closes the file, and so flushes it, before the command starts.
    QFile file(folder + QStringLiteral("/preferences.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bad);
  }

  QProcess command;
  command.setProcessEnvironment(zelmor::testing::coreCommandEnvironment(dir.path()));
  // Passes the child's standard error on to the test's own output, where it helps to explain a
  // failure.
  command.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // Taken just before the start and again after the end, to bracket the time in the copy's name.
  // Both use the format of that name, in UTC and with milliseconds.
  const QString before = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'"));
  command.start(QStringLiteral(ZELMOR_CORE_PATH), {QStringLiteral("fetch-config")});
  ASSERT_TRUE(command.waitForFinished(60'000));
  const QString after = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'"));
  EXPECT_EQ(command.exitCode(), 0);
  EXPECT_TRUE(world.stop());

  // The copy is named after the time it was found, in UTC, and holds the file as it was.
  const QStringList copies = QDir(folder).entryList({QStringLiteral("preferences.json.bad-*")}, QDir::Files);
  ASSERT_EQ(copies.size(), 1) << copies.join(QLatin1Char(' ')).toStdString();
  // Eight digits for the date, then nine for hours, minutes, seconds and milliseconds.
  static const QRegularExpression name(QStringLiteral("^preferences\\.json\\.bad-([0-9]{8}T[0-9]{9}Z)$"));
  const QRegularExpressionMatch match = name.match(copies[0]);
  ASSERT_TRUE(match.hasMatch()) << copies[0].toStdString();
  // The stamps have a fixed width and run from year to millisecond, so comparing them as text is
  // the same as comparing them as times.
  EXPECT_LE(before, match.captured(1));
  EXPECT_GE(after, match.captured(1));
  QFile copy(folder + QLatin1Char('/') + copies[0]);
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), bad);

  // The new store holds what this run wrote, and the app log says where the old one went.
  QFile preferences(folder + QStringLiteral("/preferences.json"));
  ASSERT_TRUE(preferences.open(QIODevice::ReadOnly));
  // The fetched configuration was saved, so the damaged file did not stop the command from writing
  // a new store.
  EXPECT_TRUE(preferences.readAll().contains("\"remoteConfig\""));
  QFile log(dir.filePath(QStringLiteral("local/Zelmor/logs/app.log")));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(log.readAll())
                  .contains(QStringLiteral(" [print] [Preferences] reading ") + preferences.fileName() +
                            QStringLiteral(" failed: not a JSON object; kept as ") + copies[0]));
}

}  // namespace

namespace {

TEST(ZelmorCoreCommand, StringsPrintsOneKeyFormattedInOneLanguage) {
  using zelmor::testing::runChild;
  // The count selects the plural form: 1 gives "1 server", while 21 takes the plural in English
  // although it ends in 1. In the "via" text the arguments fill the places in the order given.
  const auto plural = runChild(ZELMOR_CORE_PATH, {"strings", "en", "Desktop.status.serversCount", "1"});
  ASSERT_EQ(plural.exitCode, 0) << plural.err;
  EXPECT_EQ(plural.out, "1 server\n");
  EXPECT_EQ(runChild(ZELMOR_CORE_PATH, {"strings", "en", "Desktop.status.serversCount", "21"}).out,
            "21 servers\n");
  EXPECT_EQ(runChild(ZELMOR_CORE_PATH, {"strings", "en", "Desktop.palette.via", "Oslo", "Ghost"}).out,
            "Oslo via Ghost\n");
  // A text without arguments, and a place name read at run time.
  EXPECT_EQ(runChild(ZELMOR_CORE_PATH, {"strings", "en", "Desktop.nav.home"}).out, "Home\n");
  EXPECT_EQ(runChild(ZELMOR_CORE_PATH, {"strings", "en", "place.country.KR"}).out, "South Korea\n");
  // An unknown key shows as itself, as it would in the app.
  EXPECT_EQ(runChild(ZELMOR_CORE_PATH, {"strings", "en", "No.such.key"}).out, "No.such.key\n");
}

// "en" alone names a language but no key, which is as incomplete as no arguments at all.
TEST(ZelmorCoreCommand, StringsWithoutAKeyShowsTheUsage) {
  const auto result = zelmor::testing::runChild(ZELMOR_CORE_PATH, {"strings", "en"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.err.find("zelmor-core strings <code> <key> [args...]"), std::string::npos);
}

}  // namespace
