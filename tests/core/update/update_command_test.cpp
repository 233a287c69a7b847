// `zelmor-core update` as a process against the demo world offering build 251 (the app is 250).
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFile>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <nlohmann/json.hpp>

#include "tests/support/core_command_environment.h"
#include "tests/support/dev_world_process.h"

namespace {

using zelmor::testing::coreCommandEnvironment;
using Json = nlohmann::ordered_json;

// Each test gets its own folder and its own demo world. A test calls useBases first, because that
// writes the configuration, then run, and afterwards reads what the other processes left in the
// world's folder: received.jsonl for the requests and installer-ran for the installer's arguments.
class UpdateCommandTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    ASSERT_TRUE(_world.start(worldDir(), {QStringLiteral("--update-build"), QStringLiteral("251")}));
  }

  void TearDown() override { EXPECT_TRUE(_world.stop()); }

  QString worldDir() const { return _dir.filePath(QStringLiteral("world")); }

  // The app configuration for the world, naming only the given bases.
  void useBases(const QStringList& bases) {
    // Starts from the world's full configuration and replaces the api.bases line alone, so the
    // other settings stay as the world wrote them.
    const QString path = _dir.filePath(QStringLiteral("zelmor.conf"));
    ASSERT_TRUE(_world.writeAppConfig(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // The same QFile is opened again below for writing, which fails while it is still open for
    // reading.
    file.close();
    for (QString& line : lines)
      if (line.startsWith(QStringLiteral("api.bases = ")))
        line = QStringLiteral("api.bases = ") + bases.join(QLatin1Char(','));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(lines.join(QLatin1Char('\n')).toUtf8());
  }

  // Runs the command to its end; its standard output's lines.
  QStringList run(const QStringList& arguments, int expectedExit = 0) {
    // The checks in here are EXPECT and not ASSERT, since a fatal assertion returns without a
    // value and this method has one to return.
    QProcess command;
    QProcessEnvironment environment = coreCommandEnvironment(_dir.path());
    // The command keeps the downloaded installer below TEMP. Pointing it into the test's folder
    // lets a second run find the file of the first, and it goes away with the folder.
    environment.insert(QStringLiteral("TEMP"), _dir.filePath(QStringLiteral("temp")));
    command.setProcessEnvironment(environment);
    // Errors go to the test's own error stream, so the returned lines hold standard output alone
    // and can be compared as a whole list.
    command.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    command.start(QStringLiteral(ZELMOR_CORE_PATH), arguments);
    EXPECT_TRUE(command.waitForFinished(60'000));
    EXPECT_EQ(command.exitCode(), expectedExit);
    return QString::fromUtf8(command.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  // The paths of the downloads the world served.
  QStringList downloads() const {
    // A world that has recorded nothing may have no file yet, which counts as no downloads.
    QFile file(worldDir() + QStringLiteral("/received.jsonl"));
    QStringList paths;
    if (!file.open(QIODevice::ReadOnly)) return paths;
    for (const QByteArray& line : file.readAll().split('\n')) {
      // With exceptions off, text that is not JSON gives a discarded value and no throw. The empty
      // piece after the last newline takes this way, ends up with an empty path and is skipped.
      const Json entry = Json::parse(line.toStdString(), nullptr, false);
      const QString path = entry.is_object() ? QString::fromStdString(entry.value("path", "")) : QString();
      if (path.startsWith(QStringLiteral("/downloads/"))) paths << path;
    }
    return paths;
  }

  // The lines of a file that another process writes, once it holds `count` of them (at most 10 s).
  static QStringList awaitLines(const QString& path, qsizetype count) {
    const auto lines = [&path] {
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly)) return QStringList();
      return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    // The folder is watched because the file may not exist yet, and a path that does not exist
    // cannot be watched. For "/w/installer-ran" the section is "/w".
    QFileSystemWatcher watcher({path.section(QLatin1Char('/'), 0, -2)});
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    // The file is added to the watcher before its lines are counted, so a write that comes after
    // the count still raises a signal.
    const auto look = [&] {
      if (QFile::exists(path) && !watcher.files().contains(path)) watcher.addPath(path);
      if (lines().size() >= count) loop.quit();
    };
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, look);
    QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, &loop, look);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    look();
    // Counted again here because a quit() before exec() has no effect: if the first look already
    // found enough lines, entering the loop would wait out the whole limit.
    if (lines().size() < count) {
      limit.start(10'000);
      loop.exec();
    }
    // After a time-out this returns the lines there are, so the caller's comparison shows how far
    // the writer came.
    return lines();
  }

  // Declared before the world so that it is destroyed after it, as the world's files lie in this
  // folder.
  QTemporaryDir _dir;
  zelmor::testing::DevWorldProcess _world;
};

TEST_F(UpdateCommandTest, WithOnlyThePlainBasesNothingIsDownloaded) {
  // Drops the first base, the one the other test needs for its download, and keeps the rest.
  useBases(_world.bases().mid(1));
  // The default expected exit applies: the command ends with 0 even though it reports a failed
  // state.
  const QStringList lines = run({QStringLiteral("update")});
  EXPECT_TRUE(lines.contains(QStringLiteral("state failed"))) << lines.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(downloads().isEmpty());
  EXPECT_FALSE(QFile::exists(worldDir() + QStringLiteral("/installer-ran")));
}

TEST_F(UpdateCommandTest, DownloadsFromTheHttpsMirrorOnceAndInstallsTheReadyFileAtTheNextStart) {
  useBases(_world.bases());
  // The name carries the offered build, 251, and the folder is the TEMP that run sets.
  const QString installer = _dir.filePath(QStringLiteral("temp/ZelmorUpdate/ZelmorSetup-251.exe"));
  EXPECT_EQ(run({QStringLiteral("update")}),
            (QStringList{QStringLiteral("state ready"), QStringLiteral("installer ") + installer,
                         QStringLiteral("ready since last run false")}));
  EXPECT_EQ(downloads(), QStringList{QStringLiteral("/downloads/ZelmorSetup-251.exe")});

  // A new process with the same folder: it reports the file as ready since the last run, where the
  // first one printed false.
  EXPECT_EQ(run({QStringLiteral("update"), QStringLiteral("--install")}),
            (QStringList{QStringLiteral("state ready"), QStringLiteral("installer ") + installer,
                         QStringLiteral("ready since last run true"), QStringLiteral("install started")}));
  // The record still holds the first run's entry, so a size of 1 means that the second run
  // downloaded nothing.
  EXPECT_EQ(downloads().size(), 1);
  // The installer is a process of its own and may still be writing when the command has ended,
  // hence the wait for its five arguments, one to a line.
  EXPECT_EQ(awaitLines(worldDir() + QStringLiteral("/installer-ran"), 5),
            (QStringList{QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                         QStringLiteral("/NORESTART"), QStringLiteral("/CLOSEAPPLICATIONS"),
                         QStringLiteral("/UPDATE")}));
}

}  // namespace
