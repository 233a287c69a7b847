// `zelmor-core servers` against the demo world as a process, then with the world stopped.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "tests/support/core_command_environment.h"
#include "tests/support/core_command_run.h"
#include "tests/support/dev_world_command_fixture.h"

namespace {

using Json = nlohmann::ordered_json;

using zelmor::testing::CommandRun;

// Every run is a process of its own, so what one run leaves for the next passes only through files
// under `_dir`. That lets a test compare a run against the live world with later runs that have
// nothing but those files.
class ServersCommandTest : public zelmor::testing::DevWorldCommandFixture {
protected:
  // Runs `servers` plus the given options to the end and returns its exit code and output lines.
  // All runs of one test share the same folder and locale, so their outputs can be compared line
  // by line.
  CommandRun servers(const QStringList& options) {
    QProcessEnvironment environment = zelmor::testing::coreCommandEnvironment(_dir.path());
    // The temporary folder also lies in the test's own folder, so a later run in the same test
    // finds what an earlier one put there.
    environment.insert(QStringLiteral("TEMP"), _dir.filePath(QStringLiteral("temp")));
    // A locale without a country: no region, so the plain hub order.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    return zelmor::testing::runCoreCommand(QStringList{QStringLiteral("servers")} + options, environment);
  }

  // Keeps the output order. Callers end the prefix with a space, so "server " takes only lines
  // whose first word is exactly that.
  static QStringList starting(const QStringList& lines, const QString& prefix) {
    QStringList found;
    for (const QString& line : lines)
      if (line.startsWith(prefix)) found << line;
    return found;
  }

  // The flags of the demo servers that do not ship, as the build rendered them, in list order.
  static QStringList renderedFlags() {
    QStringList lines;
    for (const char* code : {"se", "fi", "fr", "pl", "ch", "jp", "tr", "kr"}) {
      // The size comes from the rendered file itself, so new artwork needs no change here.
      // QFileInfo gives 0 for a file that does not exist.
      const QFileInfo png(QStringLiteral(ZELMOR_DEVWORLD_FLAGS "/%1.png").arg(QLatin1String(code)));
      lines << QStringLiteral("flag /flags/%1.png %2").arg(QLatin1String(code)).arg(png.size());
    }
    return lines;
  }
};

TEST_F(ServersCommandTest, ListsTheWorldsServersAndTheSameFromTheStoredCopyOnceTheWorldIsGone) {
  const QString lon = QStringLiteral("lon1.demo.zelmor.example");
  const QString ber = QStringLiteral("ber1.demo.zelmor.example");
  // Berlin is marked as working and then as failed, London as working last. The later mark has to
  // win for Berlin, and London has to end up as the last working server.
  const CommandRun live = servers({QStringLiteral("--work"), ber, QStringLiteral("--fail"), ber,
                                   QStringLiteral("--work"), lon, QStringLiteral("--flags")});
  ASSERT_EQ(live.exitCode, 0);
  const QStringList serverLines = starting(live.lines, QStringLiteral("server "));
  ASSERT_EQ(serverLines.size(), 27);  // the visible servers with a VLESS or Hysteria 2 endpoint
  EXPECT_EQ(serverLines.first(),
            QStringLiteral("server lon1.demo.zelmor.example London vless,hysteria2,awg"));
  // Berlin's failure both adds the word at the end and puts it behind every other server.
  EXPECT_EQ(serverLines.last(),
            QStringLiteral("server ber1.demo.zelmor.example Berlin vless,hysteria2,awg failed"));
  EXPECT_EQ(serverLines[1], QStringLiteral("server fra1.demo.zelmor.example Frankfurt vless"));
  EXPECT_TRUE(
      serverLines.contains(QStringLiteral("server ams1.demo.zelmor.example Amsterdam hysteria2,awg")));
  EXPECT_TRUE(serverLines.contains(QStringLiteral("server muc1.demo.zelmor.example Munich vless,awg")));
  EXPECT_TRUE(serverLines.contains(QStringLiteral("server chi1.demo.zelmor.example Chicago hysteria2")));
  EXPECT_EQ(live.lines.mid(27, 5),
            (QStringList{QStringLiteral("max-security kix1.demo.zelmor.example"),
                         QStringLiteral("default lon1.demo.zelmor.example"),
                         QStringLiteral(
                             "hubs Frankfurt, Amsterdam, London, New York, Atlanta, Toronto, San Francisco"),
                         QStringLiteral("unreachable"), QStringLiteral("changed 0")}));
  // Compares the whole list, so a missing, extra or reordered flag fails as well as a wrong byte
  // count.
  EXPECT_EQ(starting(live.lines, QStringLiteral("flag ")), renderedFlags());

  // The list and its health as the preferences keep them: readable by their user alone.
  const QString preferences = _dir.filePath(QStringLiteral("config/Zelmor/preferences.json"));
  struct stat status {};
  ASSERT_EQ(::stat(QFile::encodeName(preferences).constData(), &status), 0);
  // The mask drops the file type bits of `st_mode` and leaves the permissions.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  QFile stored(preferences);
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  const Json values = Json::parse(stored.readAll().toStdString());
  QFile served(QStringLiteral(ZELMOR_DEVWORLD_DATA "/servers.json"));
  ASSERT_TRUE(served.open(QIODevice::ReadOnly));
  // The list is kept as the text that was served; writing it out again from parsed values could
  // change its spacing and fail here.
  EXPECT_EQ(values.at("servers.list").get<std::string>(), served.readAll().toStdString());
  EXPECT_EQ(values.at("serverHealth.lastWorking"), lon.toStdString());

  // Must succeed before the next runs, which would otherwise prove nothing about the stored copy.
  ASSERT_TRUE(_world.stop());
  const CommandRun stopped = servers({QStringLiteral("--flags")});
  ASSERT_EQ(stopped.exitCode, 0);
  // Equal down to the word "failed" after Berlin, so the marks of the first process outlive it
  // too.
  EXPECT_EQ(stopped.lines, live.lines);  // flags from the cache folder
  const CommandRun refreshed = servers({QStringLiteral("--refresh")});
  ASSERT_EQ(refreshed.exitCode, 0);
  // A refresh that cannot reach the world still exits 0 and shows the held list. Without `--flags`
  // the output ends after 27 server lines and 5 summary lines, hence 32.
  EXPECT_EQ(refreshed.lines, live.lines.mid(0, 32));
}

TEST_F(ServersCommandTest, WithoutAListHeldItSaysSoAndExitsOne) {
  // Stopped before the first run, so no list can have reached the folder.
  ASSERT_TRUE(_world.stop());
  const CommandRun run = servers({});
  EXPECT_EQ(run.exitCode, 1);
  // The hubs are named even without a single server, so that line does not depend on a held list.
  EXPECT_EQ(run.lines,
            (QStringList{QStringLiteral("max-security none"), QStringLiteral("default none"),
                         QStringLiteral("hubs Frankfurt, Amsterdam, London, New York, Atlanta, Toronto, "
                                        "San Francisco"),
                         QStringLiteral("unreachable"), QStringLiteral("changed 0")}));
  // Exit code 2 marks wrong usage, apart from the 1 of a run that has no list.
  EXPECT_EQ(servers({QStringLiteral("--fail")}).exitCode, 2);  // a mark needs its host
}

}  // namespace
