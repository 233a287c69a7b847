// `zelmor-core consent`, `analytics off` and `reports flush` against the demo world as a process,
// with the real keyring (run inside tests/core/device/with_keyring): what reaches its analytics sink
// and its "report" path, as the world recorded it in received.jsonl.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "core/device/keychain_backend.h"
#include "tests/support/core_command_environment.h"
#include "tests/support/core_command_run.h"
#include "tests/support/dev_world_command_fixture.h"

namespace {

using Json = nlohmann::ordered_json;

class AnalyticsCommandsTest : public zelmor::testing::DevWorldCommandFixture {
protected:
  // Runs zelmor-core with the arguments; its exit code and the lines of its standard output.
  zelmor::testing::CommandRun run(const QStringList& arguments) {
    return zelmor::testing::runCoreCommand(
        arguments,
        zelmor::testing::coreCommandEnvironment(_dir.path(), zelmor::testing::CommandKeyring::session),
        std::chrono::seconds(90));
  }

  QString preferencesPath() const { return _dir.filePath(QStringLiteral("config/Zelmor/preferences.json")); }

  Json preferences() const {
    QFile file(preferencesPath());
    if (!file.open(QIODevice::ReadOnly)) return Json::object();
    return Json::parse(file.readAll().toStdString(), nullptr, false);
  }

  void setPreferences(const Json& values) {
    Json all = preferences();
    if (!all.is_object()) all = Json::object();
    for (const auto& [key, value] : values.items())
      all[key] = value;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(preferencesPath()).path()));
    QFile file(preferencesPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::fromStdString(all.dump()));
  }

  // What the world received on `path`, in order.
  std::vector<Json> received(const std::string& path) const {
    QFile file(_dir.filePath(QStringLiteral("world/received.jsonl")));
    std::vector<Json> lines;
    if (!file.open(QIODevice::ReadOnly)) return lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
      if (line.isEmpty()) continue;
      Json entry = Json::parse(line.toStdString());
      if (entry["path"] == path) lines.push_back(std::move(entry));
    }
    return lines;
  }

  // A stored queue: `fresh` events of the last minutes, oldest first, with a stale one between
  // every 50 (a day and more old), each padded to about 360 bytes.
  static std::string reportQueue(int fresh) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    Json events = Json::array();
    for (int i = 0; i < fresh; ++i) {
      if (i % 50 == 0)
        events.push_back({{"id", "stale-" + std::to_string(i)}, {"kind", "run"}, {"ts", now - 86'400 - i}});
      events.push_back({{"id", "E" + std::to_string(i)},
                        {"kind", "attempt"},
                        {"ok", false},
                        {"error", std::string(300, 'x')},
                        {"ts", now - 600 + i}});
    }
    return events.dump();
  }
};

TEST_F(AnalyticsCommandsTest, ConsentSendsTheContextAndTheAllowedEventOverHttps) {
  const auto [status, lines] = run({QStringLiteral("consent")});
  ASSERT_EQ(status, 0);
  ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('|')).toStdString();
  static const QRegularExpression idLine(
      QStringLiteral("^analytics id ([0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12})$"));
  const QRegularExpressionMatch id = idLine.match(lines[0]);
  ASSERT_TRUE(id.hasMatch()) << lines[0].toStdString();
  EXPECT_EQ(lines[1], QStringLiteral("queued 0"));

  std::vector<Json> events;
  for (const Json& upload : received("/2/httpapi")) {
    EXPECT_EQ(upload["body"]["api_key"], _world.analyticsKey().toStdString());
    for (const Json& event : upload["body"]["events"])
      events.push_back(event);
  }
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["event_type"], "$identify");
  EXPECT_TRUE(events[0]["user_properties"]["$set"].contains("timezone"));
  EXPECT_EQ(events[1]["event_type"], "analytics_allowed");
  EXPECT_TRUE(events[1]["event_properties"].contains("timezone"));
  const auto installId = QCoro::waitFor(zelmor::KeychainBackend().read(QStringLiteral("device.installId")));
  ASSERT_TRUE(installId.text.has_value());
  for (const Json& event : events) {
    EXPECT_EQ(event["user_id"], id.captured(1).toStdString());
    EXPECT_EQ(event["device_id"], id.captured(1).toStdString());
    EXPECT_NE(event["user_id"], installId.text->toStdString());
  }
  const Json stored = preferences();
  EXPECT_EQ(stored["privacyAnswered"], true);
  EXPECT_EQ(stored["analyticsConsent"], true);
  EXPECT_FALSE(stored.contains("analytics.desktopQueue"));
}

TEST_F(AnalyticsCommandsTest, ReportsFlushSendsTheNewestHundredInSignedSpacedBatches) {
  ASSERT_EQ(run({QStringLiteral("register")}).exitCode, 0);
  setPreferences(
      {{"privacyAnswered", true}, {"analyticsConsent", true}, {"reports.queue", reportQueue(150)}});
  const auto [status, lines] = run({QStringLiteral("reports"), QStringLiteral("flush")});
  ASSERT_EQ(status, 0);
  const std::vector<Json> uploads = received("/report");
  EXPECT_EQ(lines,
            (QStringList{QStringLiteral("uploads %1").arg(uploads.size()), QStringLiteral("queued 0")}));
  ASSERT_GE(uploads.size(), 2u);
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < uploads.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(uploads[i]["signed"], true);
    EXPECT_LE(uploads[i]["body"].dump().size(), 30'720u);
    // Times of receipt: the first upload also carried the TLS handshake, so allow its few
    // milliseconds (the spacing of the starts is exact on virtual time in core_tests).
    if (i > 0) {
      EXPECT_GE(uploads[i]["at"].get<qint64>() - uploads[i - 1]["at"].get<qint64>(), 9'900);
    }
    for (const Json& event : uploads[i]["body"]["events"])
      ids.push_back(event["id"]);
  }
  std::vector<std::string> newest;
  for (int i = 50; i < 150; ++i)
    newest.push_back("E" + std::to_string(i));
  EXPECT_EQ(ids, newest);  // oldest first, the stale ones gone
  EXPECT_FALSE(preferences().contains("reports.queue"));
}

TEST_F(AnalyticsCommandsTest, AfterAnalyticsOffReportsFlushSendsNothingAndRemovesTheQueue) {
  setPreferences({{"privacyAnswered", true}, {"analyticsConsent", true}, {"reports.queue", reportQueue(10)}});
  ASSERT_EQ(run({QStringLiteral("analytics"), QStringLiteral("off")}).exitCode, 0);
  EXPECT_EQ(preferences()["analyticsConsent"], false);
  const auto [status, lines] = run({QStringLiteral("reports"), QStringLiteral("flush")});
  ASSERT_EQ(status, 0);
  EXPECT_EQ(lines, (QStringList{QStringLiteral("uploads 0"), QStringLiteral("queued 0")}));
  EXPECT_TRUE(received("/report").empty());
  EXPECT_TRUE(received("/2/httpapi").empty());
  EXPECT_FALSE(preferences().contains("reports.queue"));
}

}  // namespace
