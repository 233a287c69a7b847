// `zelmor-core fetch-config` as a process, without a keyring (unsigned): against the demo world,
// and against a hostile loopback stand-in of the API.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>

#include "tests/core/api/loopback_server.h"
#include "tests/support/core_command_environment.h"
#include "tests/support/dev_world_command_fixture.h"

namespace {

using zelmor::testing::coreCommandEnvironment;
using zelmor::testing::LoopbackServer;
using zelmor::testing::SilentServer;
using Json = nlohmann::ordered_json;

class FetchConfigCommandTest : public zelmor::testing::DevWorldCommandFixture {};

TEST_F(FetchConfigCommandTest, CachesTheConfigurationAndPrintsItsFlagsAndRegionRules) {
  QProcess command;
  command.setProcessEnvironment(coreCommandEnvironment(_dir.path()));
  // The child's error output goes straight to the test's own, so what is read from standard output
  // below holds nothing but the printed result.
  command.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  command.start(QStringLiteral(ZELMOR_CORE_PATH), {QStringLiteral("fetch-config")});
  ASSERT_TRUE(command.waitForFinished(60'000));
  ASSERT_EQ(command.exitCode(), 0);
  const QStringList lines =
      QString::fromUtf8(command.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);

  // What the demo world's configuration holds.
  QFile served(QStringLiteral(ZELMOR_DEVWORLD_DATA) + QStringLiteral("/app_config.json"));
  ASSERT_TRUE(served.open(QIODevice::ReadOnly));
  const Json config = Json::parse(served.readAll().toStdString());
  QStringList expected;
  // ordered_json iterates in the order of the file, where plain nlohmann::json would sort the
  // names; the expected lines therefore follow the served order.
  for (const auto& [name, value] : config.at("flags").items())
    expected << QStringLiteral("flag %1 %2")
                    .arg(QString::fromStdString(name),
                         value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false"));
  // With no expected flags the prefix comparison below would compare two empty lists and pass
  // without testing anything.
  ASSERT_FALSE(expected.isEmpty());
  EXPECT_EQ(lines.mid(0, expected.size()), expected);
  EXPECT_TRUE(
      lines.contains(QStringLiteral("region RU ikev2Blocked=true protocolOrder=awg,hysteria2,vless")));
  EXPECT_TRUE(lines.contains(QStringLiteral("region TR protocolOrder=hysteria2,vless")));

  // The process has ended by now, so the file can be read without racing its writer.
  QFile preferences(_dir.filePath(QStringLiteral("config/Zelmor/preferences.json")));
  ASSERT_TRUE(preferences.open(QIODevice::ReadOnly));
  const Json stored = Json::parse(preferences.readAll().toStdString());
  ASSERT_TRUE(stored.contains("remoteConfig"));
  // The preference is a string that itself holds JSON text, hence the second parse before
  // comparing.
  EXPECT_EQ(Json::parse(stored.at("remoteConfig").get<std::string>()), config);
}

// The same command against a stand-in of the API on loopback that misbehaves.
class FetchConfigStandInTest : public ::testing::Test {
protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test runs with an unusable
  // directory.
  void SetUp() override { ASSERT_TRUE(_dir.isValid()); }

  // Puts the given ports first, in order, and fills up to five bases with ports that refuse
  // connections. Two ports thus give two live bases and three refusing ones, which is what the "5
  // tried" in the expected log lines relies on.
  void writeBases(const std::vector<int>& ports) {
    QStringList bases;
    for (const int port : ports)
      bases << QStringLiteral("http://127.0.0.1:%1").arg(port);
    while (bases.size() < 5)
      bases << QStringLiteral("http://127.0.0.1:%1").arg(LoopbackServer::closedPort());
    QFile config(_dir.filePath(QStringLiteral("zelmor.conf")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("api.bases = " + bases.join(QStringLiteral(", ")).toUtf8() + "\n");
  }

  // Runs fetch-config to its end (at most `limit`); its exit code.
  int run(int limit = 30'000) {
    QProcess command;
    command.setProcessEnvironment(coreCommandEnvironment(_dir.path()));
    command.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    command.start(QStringLiteral(ZELMOR_CORE_PATH), {QStringLiteral("fetch-config")});
    // This has to be an EXPECT: the ASSERT macros return void and would not compile in a function
    // returning int, and the kill below must still run after a timeout.
    EXPECT_TRUE(command.waitForFinished(limit));
    // A process that outlives the limit is killed and waited for before the QProcess goes out of
    // scope. The -1 keeps a hang apart from the exit code 1 that the tests expect.
    if (command.state() != QProcess::NotRunning) {
      command.kill();
      command.waitForFinished();
      return -1;
    }
    // exitCode() means something only after a normal exit, so a crash is reported as -1 as well.
    return command.exitStatus() == QProcess::NormalExit ? command.exitCode() : -1;
  }

  // Gives an empty string when the file cannot be opened, so a check that nothing was cached also
  // holds if the command wrote no preferences at all.
  QString preferences() const {
    QFile file(_dir.filePath(QStringLiteral("config/Zelmor/preferences.json")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  // Returns the API lines of the log without their prefix, or an empty list when there is no log.
  // Callers assert that the list is not empty before they use first() or last().
  QStringList apiLines() const {
    QFile file(_dir.filePath(QStringLiteral("local/Zelmor/logs/app.log")));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines;
    // The tag " [api] " is 7 characters long with its two spaces, so mid(at + 7) starts at the
    // message itself.
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
      if (const qsizetype at = line.indexOf(QStringLiteral(" [api] ")); at >= 0) lines << line.mid(at + 7);
    return lines;
  }

  // GoogleTest builds a new fixture for each test, so the configuration file, preferences and log
  // start out empty every time.
  QTemporaryDir _dir;
};

TEST_F(FetchConfigStandInTest, TwoSilentBasesAndThreeRefusedEndInAboutSevenAndAHalfSeconds) {
  SilentServer silent[2];
  writeBases({silent[0].port(), silent[1].port()});
  // Two timeouts of 5000 ms one after the other would already reach the 10,000 ms limit checked
  // below, so passing also shows that the attempts overlap.
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(run(20'000), 1);
  // 7.5 s by the bounds; the limit only tells an end from a hang.
  EXPECT_LT(clock.elapsed(), 10'000);
  const QStringList lines = apiLines();
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines.filter(QStringLiteral("/app/config: FAILED timed out after 5000 ms in ")).size(), 2);
  EXPECT_EQ(lines.filter(QStringLiteral("/app/config: FAILED Connection refused in ")).size(), 3);
  EXPECT_EQ(lines.last().toStdString(), "GET app/config: NO ADDRESS ANSWERED (5 tried)");
  EXPECT_FALSE(preferences().contains(QStringLiteral("remoteConfig")));
}

TEST_F(FetchConfigStandInTest, AnswersNestedTooDeeplyOrTooLargeExitWithNothingCached) {
  const struct {
    const char* name;
    // Zero selects the small, deeply nested body; any other value is the length of the body to
    // stream.
    std::size_t size;
    const char* outcome;
  } cases[] = {
      {"nested 100,000 deep", 0, "/app/config: 200 in "},
      {"64 MiB", std::size_t{64} << 20, "/app/config: FAILED answer larger than 8388608 bytes in "},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    LoopbackServer server;
    // Counts the bytes the server managed to hand over. It is atomic because the handler runs
    // while this thread is blocked in run(), and shared because the handler's copy must outlive
    // this variable, which is destroyed before the server.
    auto offered = std::make_shared<std::atomic<std::size_t>>(0);
    const std::size_t size = row.size;
    server.on("GET", "/app/config", [offered, size](const httplib::Request&, httplib::Response& r) {
      if (size == 0) {
        r.set_content(
            R"({"flags":{"awg":true},"x":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}",
            "application/json");
        return;
      }
      // A valid configuration, but far past the bound: "{"pad":"xxx…"}".
      r.set_content_provider(size, "application/json",
                             [offered, size](std::size_t at, std::size_t length, httplib::DataSink& sink) {
                               // Pieces are at most 64 KiB, so the 64 MiB body would take at least
                               // 1024 of them and the client has ample chance to hang up midway.
                               std::string chunk(std::min<std::size_t>(length, 64u << 10), 'x');
                               // The opening {"pad":" is exactly 8 characters and overwrites 8 of
                               // the filler, so the total stays at the announced length; the
                               // closing quote and brace replace the last two bytes in the same
                               // way.
                               if (at == 0) chunk.replace(0, 8, R"({"pad":")");
                               if (at + chunk.size() == size) chunk.replace(chunk.size() - 2, 2, "\"}");
                               // A failed write means the client has gone; returning false ends
                               // the stream, and the piece is left out of the count.
                               if (!sink.write(chunk.data(), chunk.size())) return false;
                               *offered += chunk.size();
                               return true;
                             });
    });
    server.start();
    writeBases({server.port()});
    EXPECT_EQ(run(), 1);
    const QStringList lines = apiLines();
    ASSERT_FALSE(lines.isEmpty());
    // The nested body is logged as a plain 200, since the transfer itself succeeded; it is refused
    // afterwards, which is why the run still exits with 1 and reports that no address answered.
    EXPECT_TRUE(lines.first().contains(QLatin1String(row.outcome))) << lines.first().toStdString();
    EXPECT_EQ(lines.last().toStdString(), "GET app/config: NO ADDRESS ANSWERED (5 tried)");
    EXPECT_FALSE(preferences().contains(QStringLiteral("remoteConfig")));
    if (size > 0) {
      // Half of 64 MiB is 32 MiB, four times the 8 MiB bound, which leaves generous room for
      // buffered data.
      EXPECT_LT(offered->load(), size / 2);  // no further than the bound and the sockets' buffers
    }
    // The directory is shared by both cases, so without this first() could return a line logged by
    // the previous one.
    QFile::remove(_dir.filePath(QStringLiteral("local/Zelmor/logs/app.log")));
  }
}

}  // namespace
