// Hostile answers from a loopback stand-in of the API, through the real Qt client, to the stores
// that take them: the first base answers with the payload, the second honestly, the other three
// refuse. No row may crash, store the payload or let it into a later request's headers.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <functional>
#include <memory>
#include <ostream>

#include "core/analytics/analytics.h"
#include "core/api/config_api.h"
#include "core/app_config.h"
#include "core/app_info.h"
#include "core/config/region.h"
#include "core/config/remote_config.h"
#include "core/device/device_identity.h"
#include "core/device/secure_store.h"
#include "core/platform/preferences.h"
#include "tests/core/analytics/event_recorder.h"
#include "tests/core/api/api_bases.h"
#include "tests/core/api/loopback_server.h"
#include "tests/core/app_test_folder.h"
#include "tests/core/device/fake_secure_backend.h"
#include "tests/support/app_log_lines.h"
#include "tests/support/app_stores.h"
#include "tests/support/manual_clock.h"
#include "tests/support/param_name.h"
#include "tests/support/task_probe.h"

namespace {

using zelmor::AppConfig;
using zelmor::AppInfo;
using zelmor::ConfigApi;
using zelmor::DeviceIdentity;
using zelmor::Preferences;
using zelmor::Region;
using zelmor::RemoteConfig;
using zelmor::SecureStore;
using zelmor::testing::FakeSecureBackend;
using zelmor::testing::LoopbackServer;
using zelmor::testing::ManualClock;
using zelmor::testing::runEventLoopUntil;
using zelmor::testing::TaskProbe;
using Json = nlohmann::ordered_json;

const QString installIdKey = QStringLiteral("device.installId");
const QString registrationKey = QStringLiteral("device.registration");
const QString countryKey = QStringLiteral("region.country");
// Compared byte for byte with `dump()` below, so it has to stay in compact form, without spaces.
const char* const honestConfig = R"({"flags":{"honest":true}})";
// Real CR and LF characters, unlike the `\r\n` in the raw string literals of the rows, which are
// JSON escapes and turn into these characters only when parsed.
const char* const injected = "\r\nX-Evil: 1";

// Gives valid JSON whose brackets all match, so its depth is the trouble and not its syntax:
// `deep("flags")` is `{"flags":"x","deep":[[...]]}` with 100,000 arrays inside one another.
std::string deep(const std::string& around) {
  return R"({")" + around + R"(":"x","deep":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
}

// What the hostile base sends.
struct Payload {
  std::string path;  // "app/config", "device" or "connection"
  std::string body;
  std::string contentType;
  std::string encoding;  // Content-Encoding, when set
};

// JSON, which the server compresses when the client accepts it.
Payload json(std::string path, std::string body) {
  return {std::move(path), std::move(body), "application/json", {}};
}

// Bytes the server sends as they are, with the content encoding given.
Payload raw(std::string path, std::string body, std::string encoding = {}) {
  return {std::move(path), std::move(body), "application/octet-stream", std::move(encoding)};
}

// Selects the branch of the test body that a row runs. `loadOnly` makes no request of its own
// there, as what it tests is already in a store.
enum class Call { fetchConfig, registerDevice, refreshRegion, loadOnly };

// A row without an expected log line sets `hostileOutcome` to null, and the log check is skipped.
// `before` has a default that does nothing, so most rows leave it out.
struct Row {
  const char* name;
  Payload payload;
  Call call;
  // How the hostile base's log line ends, when the row asks it for something.
  const char* hostileOutcome;
  // Leaves a value in a store before the app starts, as an earlier version may have.
  std::function<void(FakeSecureBackend&)> before = [](FakeSecureBackend&) {};
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of the bytes of the struct.
void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

class ConfigApiHostileTest : public ::testing::TestWithParam<Row> {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    Preferences::setBool(QStringLiteral("privacyAnswered"), true);
    AppInfo::load(QStringLiteral("2.5.0"), 250);
    zelmor::Analytics::load();
    Region::setLocaleNameForTesting(QStringLiteral("C"));  // no country unless one is stored
    SecureStore::setBackendForTesting(_store);
    // Puts an install id in the store before the test body loads `DeviceIdentity`.
    _store->values[installIdKey] = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
  }

  // Pending timers run out while the stores still exist; resetting the stores first would let a
  // late timer act on fresh ones.
  void TearDown() override {
    while (_clock.advanceToNext()) {
    }
    zelmor::testing::resetAppStores();
  }

  // The five bases: the hostile server, the honest one and three that refuse.
  void useBases() {
    // The order matters: the hostile server has to be asked first, and the test expects index 1,
    // the honest one, to be remembered as the base that worked.
    _bases = {QStringLiteral("http://127.0.0.1:%1").arg(_hostile.port()),
              QStringLiteral("http://127.0.0.1:%1").arg(_honest.port()),
              QStringLiteral("http://127.0.0.1:%1").arg(LoopbackServer::closedPort()),
              QStringLiteral("http://127.0.0.1:%1").arg(LoopbackServer::closedPort()),
              QStringLiteral("http://127.0.0.1:%1").arg(LoopbackServer::closedPort())};
    zelmor::testing::useApiBases(_dir.filePath(QStringLiteral("zelmor.conf")), _bases);
  }

  // Registers the handlers and then starts both servers. The hostile one knows a single path, so
  // for a payload at "none" or "device" it has nothing to offer the later configuration fetch,
  // which ends at the honest server.
  void serve(const Payload& payload) {
    // The payload is captured by value because the handler runs on later requests, after this
    // function has returned.
    const auto hostile = [payload](const httplib::Request&, httplib::Response& r) {
      if (!payload.encoding.empty()) r.set_header("Content-Encoding", payload.encoding);
      r.set_content(payload.body, payload.contentType);
    };
    _hostile.on(payload.path == "device" ? "POST" : "GET", "/" + payload.path, hostile);
    _honest.on("GET", "/app/config", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(honestConfig, "application/json");
    });
    _honest.on("POST", "/device", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(R"({"deviceId":"D-honest","secret":"s"})", "application/json");
    });
    _honest.on("GET", "/connection", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(R"({"ip":"203.0.113.9","countryCode":"NL"})", "application/json");
    });
    _hostile.start();
    _honest.start();
  }

  // Runs the event loop until the task ends, then expects that it did not fail. A hang is recorded
  // as a failure and yields a default value, so the test body can go on; a void task yields
  // nothing.
  template <typename T>
  T finish(QCoro::Task<T> task) {
    TaskProbe<T> probe(std::move(task));
    EXPECT_TRUE(runEventLoopUntil([&probe] { return probe.done(); }));
    EXPECT_FALSE(probe.failed());
    if constexpr (!std::is_void_v<T>) return probe.value().value_or(T{});
  }

  // Every header either server received, as "name: value".
  std::vector<std::string> receivedHeaders() const {
    // Goes through the requests of both servers and keeps repeated headers as separate entries, so
    // an injected line cannot hide behind another of the same name.
    std::vector<std::string> headers;
    for (const LoopbackServer* server : {&_hostile, &_honest})
      for (const LoopbackServer::Seen& seen : server->seen())
        for (const auto& [name, value] : seen.headers)
          headers.push_back(name + ": " + value);
    return headers;
  }

  // The header `name` of the last request the honest server received for `path`.
  std::optional<std::string> honestHeader(const std::string& path, const char* name) const {
    // Overwritten at each matching request, so the last one counts: if an earlier request had the
    // header and the last did not, the result is `std::nullopt`. It is the same when no request
    // came for the path.
    std::optional<std::string> value;
    for (const LoopbackServer::Seen& seen : _honest.seen()) {
      if (seen.path != path) continue;
      const auto it = seen.headers.find(name);
      value = it == seen.headers.end() ? std::nullopt : std::optional(it->second);
    }
    return value;
  }

  // The order of the members matters. The event recorder is built before SetUp loads `Analytics`,
  // and the servers, declared last, are destroyed before the recorder, the store and the clock.
  zelmor::testing::AppTestFolder _dir;
  ManualClock _clock;
  // Shared with `SecureStore`, so that the test can seed values before loading and look at what
  // was kept afterwards.
  std::shared_ptr<FakeSecureBackend> _store = std::make_shared<FakeSecureBackend>();
  // Takes the analytics events, so that no uploader runs beside the servers.
  zelmor::testing::EventRecorder _events;
  LoopbackServer _hostile;
  LoopbackServer _honest;
  QStringList _bases;
};

std::vector<Row> rows() {
  // Trailing spaces are legal after a JSON value, so the stream would be accepted if left whole;
  // they only give it more to compress.
  const std::string packed = zelmor::testing::gzip(honestConfig + std::string(2000, ' '));
  std::string corrupt = packed;
  // Leaves the 10 bytes of the basic gzip header and the 8-byte trailer as they are and changes
  // every fifth byte between them: 10, 15, 20 and so on. The answer thus still looks like gzip and
  // has to be refused while it is decompressed.
  for (std::size_t i = 10; i + 8 < corrupt.size(); i += 5)
    corrupt[i] = static_cast<char>(corrupt[i] ^ 0x3c);
  // 9 << 20 is 9,437,184 characters, over the limit of 8,388,608 bytes in the expected log line.
  // Its gzip form is far smaller, so that row shows that the limit counts decompressed bytes.
  const std::string huge = R"({"flags":{},"pad":")" + std::string(9 << 20, 'x') + "\"}";
  // Outcomes ending in 200 are answers that arrived whole and are judged by their content
  // afterwards; the FAILED ones ended in the transfer. The cut stream loses 12 bytes: the 8-byte
  // trailer and the last 4 of the compressed data. The 300 KiB row carries 307,200 characters of
  // padding against a limit of 262,144 bytes for `device`, much lower than the one for the
  // configuration.
  return {
      {"app/config nested 100,000 deep", json("app/config", deep("flags")), Call::fetchConfig, ": 200"},
      {"app/config of 9 MiB", raw("app/config", huge), Call::fetchConfig,
       ": FAILED answer larger than 8388608 bytes"},
      {"app/config of 9 MiB once decompressed", raw("app/config", zelmor::testing::gzip(huge), "gzip"),
       Call::fetchConfig, ": FAILED answer larger than 8388608 bytes"},
      {"app/config in a corrupt gzip stream", raw("app/config", corrupt, "gzip"), Call::fetchConfig,
       ": FAILED the compressed answer is corrupt"},
      {"app/config in a cut gzip stream", raw("app/config", packed.substr(0, packed.size() - 12), "gzip"),
       Call::fetchConfig, ": FAILED the compressed answer ends early"},
      {"device nested 100,000 deep", json("device", deep("deviceId")), Call::registerDevice, ": 200"},
      {"device of 300 KiB",
       raw("device", R"({"deviceId":"D","secret":"s","pad":")" + std::string(300 << 10, 'x') + "\"}"),
       Call::registerDevice, ": FAILED answer larger than 262144 bytes"},
      {"device with CR/LF in deviceId", json("device", R"({"deviceId":"D-1\r\nX-Evil: 1","secret":"s"})"),
       Call::registerDevice, ": 200"},
      {"connection with CR/LF in countryCode",
       json("connection", R"({"ip":"203.0.113.7","countryCode":"DE\r\nX-Evil: 1"})"), Call::refreshRegion,
       ": 200"},
      {"a country stored before codes were checked", json("none", ""), Call::loadOnly, nullptr,
       [](FakeSecureBackend&) {
         // Written straight to the preferences, so the value gets there without passing through
         // `Region::refresh`.
         Preferences::setText(countryKey, QStringLiteral("DE") + QString::fromLatin1(injected));
       }},
      {"a registration stored before device ids were checked", json("none", ""), Call::loadOnly, nullptr,
       [](FakeSecureBackend& store) {
         // The stored text is valid JSON; the line break appears in the device id only once the
         // registration is parsed.
         store.values[registrationKey] = QStringLiteral(R"({"deviceId":"D-1\r\nX-Evil: 1","secret":"s"})");
       }},
  };
}

// Each row goes through the same steps: seed the stores, load them, make the row's call, check
// what was kept, then fetch the configuration again and look at the headers both servers received.
TEST_P(ConfigApiHostileTest, NoCrashNoStoredPayloadNoInjectedHeader) {
  const Row& row = GetParam();
  serve(row.payload);
  useBases();
  // Has to come before the three loads below, which read the values it leaves in the stores.
  row.before(*_store);
  Region::load();
  RemoteConfig::load();
  finish(DeviceIdentity::load());

  // The null check comes first because a `std::string` cannot be made from a null pointer. The
  // result is true when the hostile answer arrived with status 200, whatever became of its
  // content.
  const bool hostileAnswerTaken = row.hostileOutcome && std::string(row.hostileOutcome) == ": 200";
  switch (row.call) {
    case Call::fetchConfig:
      // The second base's configuration, which alone is cached and remembered.
      EXPECT_TRUE(finish(RemoteConfig::refresh({.force = true})));
      // The same text is expected in memory and in the preferences, so a payload cannot come back
      // from the cache at the next load.
      EXPECT_EQ(RemoteConfig::config().dump(), honestConfig);
      EXPECT_EQ(Preferences::textValue(QStringLiteral("remoteConfig")), QString::fromLatin1(honestConfig));
      EXPECT_EQ(Preferences::textValue(QStringLiteral("api.lastWorking")), _bases[1]);
      break;
    case Call::registerDevice: {
      const std::optional<zelmor::Registration> registration = finish(DeviceIdentity::registerDevice());
      if (hostileAnswerTaken) {
        // `send` takes the first 2xx: the answer is refused whole and nothing is kept.
        EXPECT_FALSE(registration.has_value());
        EXPECT_FALSE(_store->values.contains(registrationKey));
      } else {
        // Reached by the 300 KiB row: the first base failed in the transfer, so `send` went on to
        // the honest one and its registration was stored.
        ASSERT_TRUE(registration.has_value());
        EXPECT_EQ(registration->deviceId, QStringLiteral("D-honest"));
        EXPECT_TRUE(_store->values[registrationKey].contains(QStringLiteral("D-honest")));
      }
      break;
    }
    case Call::refreshRegion: {
      const auto info = finish(Region::refresh());
      ASSERT_TRUE(info.value.has_value());
      EXPECT_EQ(info.value->countryCode,
                QStringLiteral("DE") + QString::fromLatin1(injected));  // as received
      // The result above still holds the code as received; the check applies to what becomes the
      // country, so neither memory nor the preferences have one.
      EXPECT_EQ(Region::country(), std::nullopt);
      EXPECT_FALSE(Preferences::contains(countryKey));
      break;
    }
    // Loading alone has to drop the bad stored value. Both getters are checked in both rows, as
    // the other store is empty.
    case Call::loadOnly:
      EXPECT_EQ(Region::country(), std::nullopt);
      EXPECT_FALSE(DeviceIdentity::registration().has_value());
      break;
  }
  if (row.hostileOutcome) {
    const std::string hostileLine = (row.payload.path == "device" ? "POST 127.0.0.1 /" : "GET 127.0.0.1 /") +
                                    row.payload.path + row.hostileOutcome;
    const QStringList lines = zelmor::testing::appLogLines(QStringLiteral("api"));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines[0].startsWith(QString::fromStdString(hostileLine + " in "))) << lines[0].toStdString();
  }

  // A later fetch, signed when a registration was kept, carries nothing of the payload.
  ASSERT_TRUE(finish(RemoteConfig::refresh({.force = true})));
  // Covers the requests of the whole test, not just the last fetch.
  for (const std::string& header : receivedHeaders()) {
    EXPECT_EQ(header.find("X-Evil"), std::string::npos) << header;
    // The explicit length of 3 keeps the NUL in the search set; without it the string would end
    // before that character.
    EXPECT_EQ(header.find_first_of(std::string("\r\n\0", 3)), std::string::npos) << header;
  }
  EXPECT_EQ(honestHeader("/app/config", "X-Country").value_or(""), "");  // an empty value is not recorded
  // True for the 300 KiB row alone, so that is where the last fetch has to carry the honest device
  // id. In the others the header must be absent.
  const bool registered = row.call == Call::registerDevice && !hostileAnswerTaken;
  EXPECT_EQ(honestHeader("/app/config", "X-Device-Id"),
            registered ? std::optional<std::string>("D-honest") : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Rows, ConfigApiHostileTest, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return zelmor::testing::paramName(info.param.name);
                         });

}  // namespace
