/*
 * Posts batches over HTTP to an analytics sink on a loopback server, then checks the answers and
 * the lines recorded on disk. Sink, recorder and tests share one temporary folder: a test scripts
 * answers by writing answers.json there and reads the requests back from received.jsonl. The
 * server listens on its own thread from SetUp to TearDown, and post() opens a new client for each
 * request.
 */
#include "tools/devworld/analytics_sink.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

namespace {

using zelmor::devworld::AnalyticsSink;
using zelmor::devworld::RequestRecorder;
using Json = nlohmann::ordered_json;

// The sink on a plain loopback server of the test's own, in a folder of the test's own.
class AnalyticsSinkTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    _sink.serve(_server);
    // The system picks a free port, so test processes running side by side do not collide.
    _port = _server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(_port, 0);
    _thread = std::thread([this] { _server.listen_after_bind(); });
    // The first post needs a running server, and so does stop() in TearDown, which would otherwise
    // have no loop to end.
    while (!_server.is_running())
      std::this_thread::yield();
  }
  void TearDown() override {
    _server.stop();
    _thread.join();
  }

  httplib::Result post(const std::string& body, const httplib::Headers& headers = {}) {
    httplib::Client client("127.0.0.1", _port);
    return client.Post("/2/httpapi", headers, body, "application/json");
  }

  // The event's "event_type" stands before its "a", out of alphabetical order, so a recorder that
  // sorted members would give a different text.
  std::string batch(const std::string& key) const {
    return Json({{"api_key", key}, {"events", Json::array({{{"event_type", "b"}, {"a", 1}}})}}).dump();
  }

  std::vector<Json> received() const {
    std::ifstream in(_folder / "received.jsonl");
    std::vector<Json> lines;
    for (std::string line; std::getline(in, line);)
      lines.push_back(Json::parse(line));
    return lines;
  }

  void script(const Json& answers) const {
    std::ofstream out(_folder / "answers.json");
    out << answers.dump();
  }

  // The order of these members matters: the path comes from _dir, the recorder and the sink are
  // built from the path, and the server, declared later, is destroyed before the sink that serves
  // on it.
  QTemporaryDir _dir;
  std::filesystem::path _folder = _dir.path().toStdString();
  RequestRecorder _recorder{_folder};
  AnalyticsSink _sink{_folder, _recorder};
  httplib::Server _server;
  int _port = 0;
  std::thread _thread;
};

TEST_F(AnalyticsSinkTest, TakesOnlyTheKeyItKeeps) {
  const std::string key = _sink.apiKey();
  EXPECT_EQ(key.size(), 32u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(AnalyticsSink::keyIn(_folder), key);  // kept for the next start

  const struct {
    const char* name;
    std::string body;
    int status;
  } cases[] = {
      {"the key", batch(key), 200},
      {"another key", batch(std::string(32, '0')), 400},
      {"no key", Json({{"events", Json::array()}}).dump(), 400},
      {"a key that is no text", Json({{"api_key", 7}, {"events", Json::array()}}).dump(), 400},
      {"no events", Json({{"api_key", key}}).dump(), 400},
      {"not JSON", "{\"api_key\":", 400},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const httplib::Result answer = post(row.body);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, row.status);
  }
  // Refused requests are recorded too, even the one that is not JSON: six rows, six lines.
  EXPECT_EQ(received().size(), std::size(cases));
}

TEST_F(AnalyticsSinkTest, RecordsEachRequestWithItsBodyInOrder) {
  // A valid JSON array nested 100 deep, 200 characters long.
  const std::string deep = std::string(100, '[') + std::string(100, ']');
  ASSERT_TRUE(post(batch(_sink.apiKey())));
  // These three headers are what makes the second request count as signed; the first is sent
  // without them.
  ASSERT_TRUE(post(deep, {{"X-Device-Id", "D"}, {"X-Timestamp", "1"}, {"X-Device-Sig", "s"}}));
  const std::vector<Json> lines = received();
  ASSERT_EQ(lines.size(), 2u);
  std::vector<std::string> keys;
  for (const auto& [name, value] : lines[0].items())
    keys.push_back(name);
  // The names are compared in the order they have in the file, which ordered_json keeps.
  EXPECT_EQ(keys, (std::vector<std::string>{"at", "path", "signed", "body"}));
  EXPECT_EQ(lines[0]["path"], "/2/httpapi");
  EXPECT_EQ(lines[0]["signed"], false);
  EXPECT_EQ(lines[0]["body"].dump(), batch(_sink.apiKey()));  // member order kept
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // The stamp counts milliseconds since the epoch; one in seconds would be about a thousand times
  // too small and fail here.
  EXPECT_LE(now - lines[0]["at"].get<std::int64_t>(), 60'000);
  EXPECT_EQ(lines[1]["signed"], true);
  EXPECT_EQ(lines[1]["body"], deep);  // nested too deep to be taken as JSON: kept as text
}

TEST_F(AnalyticsSinkTest, ScriptedAnswersAreTakenInTurnTheLastRepeating) {
  // Two answers for three posts: the first gets 503, the second 200 with the scripted body, and
  // the third repeats the second. The list for the other path plays no part in these posts.
  script({{"/2/httpapi", Json::array({{{"status", 503}}, {{"status", 200}, {"body", {{"scripted", true}}}}})},
          {"/report", Json::array({{{"status", 413}}})}});
  const std::string body = batch(_sink.apiKey());
  std::vector<int> statuses;
  std::vector<std::string> bodies;
  for (int i = 0; i < 3; ++i) {
    const httplib::Result answer = post(body);
    ASSERT_TRUE(answer);
    statuses.push_back(answer->status);
    bodies.push_back(answer->body);
  }
  EXPECT_EQ(statuses, (std::vector<int>{503, 200, 200}));
  EXPECT_NE(bodies[0].find("events_ingested"), std::string::npos);  // the status alone: the normal body
  EXPECT_EQ(bodies[2], R"({"scripted":true})");

  // An unreadable script scripts nothing.
  script(Json("not an object"));
  // The file now holds a JSON string instead of an object. The server has been running all along,
  // so this also shows that a changed script is noticed without a restart.
  const httplib::Result plain = post(body);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, 200);
  EXPECT_NE(plain->body.find("events_ingested"), std::string::npos);
}

}  // namespace
