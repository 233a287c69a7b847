// `zelmor-core start` against the demo world with the real keyring (run inside
// tests/core/device/with_keyring): the app's start-up, then one server sync.
#include <QFile>
#include <QRegularExpression>

#include "core/device/keychain_backend.h"
#include "tests/core/vpn/plan_command_fixture.h"

namespace {

// Each helper turns a missing file into a value that cannot match: -1 servers, no paths or an
// empty start line. A start that left nothing behind therefore fails the comparison in the test
// instead of crashing in a helper.
class StartCommandTest : public zelmor::testing::PlanCommandFixture {
protected:
  // The demo world's servers that the catalogue keeps: visible, with VLESS or Hysteria 2.
  static int catalogueSize() {
    QFile file(QStringLiteral(ZELMOR_DEVWORLD_DATA "/servers.json"));
    // With -1 the test expects "servers -1", so an unreadable catalogue is not mistaken for an
    // empty one.
    if (!file.open(QIODevice::ReadOnly)) return -1;
    int count = 0;
    for (const Json& server : Json::parse(file.readAll().toStdString()))
      if (!server.value("hidden", false) && (server.contains("vless") || server.contains("hysteria2")))
        ++count;
    return count;
  }

  // The API paths the world received, in order.
  QStringList received() const {
    QStringList paths;
    QFile file(_dir.filePath(QStringLiteral("world/received.jsonl")));
    if (!file.open(QIODevice::ReadOnly)) return paths;
    for (const QByteArray& line : file.readAll().split('\n')) {
      // The third argument turns off exceptions: a line that is no JSON, such as the empty piece
      // after a final newline, becomes a discarded value that fails is_object() and is skipped.
      const Json entry = Json::parse(line.toStdString(), nullptr, false);
      if (entry.is_object() && entry.contains("path"))
        paths << QString::fromStdString(entry["path"].get<std::string>());
    }
    return paths;
  }

  QString startLine() const {
    QFile log(_dir.filePath(QStringLiteral("local/Zelmor/logs/app.log")));
    if (!log.open(QIODevice::ReadOnly)) return {};
    for (const QString& line : QString::fromUtf8(log.readAll()).split(QLatin1Char('\n')))
      if (line.contains(QStringLiteral("════ START "))) return line;
    return {};
  }
};

TEST_F(StartCommandTest, StartsInTheTrayAndSyncsWithTheWorld) {
  // The keyring's session is shared with the other tests of this run: start without keys.
  for (const char* key : {"device.awg", "device.awg.pending"})
    QCoro::waitFor(zelmor::KeychainBackend().remove(QString::fromLatin1(key)));
  // This comes after both keys are removed, because the run must register a key of its own: the
  // awg line and the closing /device/awg request below depend on that.
  given(nullptr, nullptr, nullptr, false);
  const Run run = command({QStringLiteral("start"), QStringLiteral("--tray")}, false);
  ASSERT_EQ(run.exitCode, 0) << run.lines.join(QLatin1Char('\n')).toStdString();
  ASSERT_EQ(run.lines.size(), 6) << run.lines.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^device [0-9A-F-]{36}$")).match(run.lines[0]).hasMatch())
      << run.lines[0].toStdString();
  EXPECT_EQ(run.lines[1], QStringLiteral("region DE"));
  EXPECT_EQ(run.lines[2], QStringLiteral("home 127.0.0.1"));
  EXPECT_EQ(run.lines[3], QStringLiteral("servers %1").arg(catalogueSize()));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^awg 10\\.66\\.[0-9.]+/32$")).match(run.lines[4]).hasMatch())
      << run.lines[4].toStdString();
  // The first server in the first hub city.
  EXPECT_EQ(run.lines[5], QStringLiteral("suggested fra1.demo.zelmor.example"));
  EXPECT_TRUE(startLine().endsWith(QStringLiteral(", args [--tray], release"))) << startLine().toStdString();
  // The whole list is compared, so an extra, repeated or reordered request fails too. The region
  // request, /connection, has to come before the server list.
  EXPECT_EQ(received(), (QStringList{QStringLiteral("/device"), QStringLiteral("/connection"),
                                     QStringLiteral("/config/list"), QStringLiteral("/app/config"),
                                     QStringLiteral("/device/awg")}));
}

TEST_F(StartCommandTest, AMalformedConnectionAnswerStopsTheSyncBeforeTheServerList) {
  QFile answers(_dir.filePath(QStringLiteral("world/answers.json")));
  ASSERT_TRUE(answers.open(QIODevice::WriteOnly));
  // The ip is the number 5 where text is needed, so the answer arrives with status 200 and fails
  // only when its content is read.
  answers.write(R"({"/connection": [{"status": 200, "body": {"ip": 5}}]})");
  // Closing flushes the answer to disk before the command starts.
  answers.close();
  const Run run = command({QStringLiteral("start")}, false);
  EXPECT_EQ(run.exitCode, 3);
  ASSERT_EQ(run.lines.size(), 1) << run.lines.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(run.lines[0], QStringLiteral("sync stopped at region: connection: ip"));
  const QStringList paths = received();
  // Without this check indexOf() could be -1, and the slice below would not start at the
  // connection request. Only requests from that point on are examined.
  ASSERT_TRUE(paths.contains(QStringLiteral("/connection")));
  EXPECT_FALSE(
      paths.mid(paths.indexOf(QStringLiteral("/connection"))).contains(QStringLiteral("/config/list")));
}

}  // namespace
