// zelmor-core engine-document, run as a real process over a preference file and a server list.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/app_config.h"
#include "core/vpn/xray_config.h"
#include "service/tunnel/xray_config.h"
#include "tests/support/child_process.h"
#include "tests/support/core_command_environment.h"
#include "tests/support/scoped_env.h"

namespace {

using zelmor::testing::runChild;
using zelmor::testing::ScopedEnv;
using Json = nlohmann::ordered_json;

// The order matters: the first test builds its expected hops from indexes 0 and 1. The exit server
// offers all three transports and the entry server vless alone, which lets the tests ask for an
// endpoint that is not there. The last server has no endpoint at all, and the other two must still
// be found beside it.
const char* const kServers = R"([
  {"hostname": "exit.example.net", "country": "DE", "location": "Berlin",
   "vless": {"port": 443, "uuid": "uuid-exit", "sni": "www.example.com", "publicKey": "PUB"},
   "hysteria2": {"port": 8443, "password": "PASS", "obfs": "OBFS"},
   "awg": {"port": 51820, "publicKey": "SyQaFOX8f+Rw179Dz19G/KLRSC220Z+9T96yYuJripE="}},
  {"hostname": "entry.example.net", "country": "NL", "location": "Amsterdam",
   "vless": {"port": 443, "uuid": "uuid-entry", "sni": "www.example.org", "publicKey": "PUB2", "flow": "xtls-rprx-vision"}},
  {"hostname": "broken.example.net"}
])";

class EngineDocumentCommand : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    write(QStringLiteral("servers.json"), kServers);
    write(QStringLiteral("zelmor.conf"), "probe.speedTestHost = speed.example.com:443\n");
    // QFile makes no folders, so this one must exist before a test writes preferences.json into
    // it.
    ASSERT_TRUE(QDir(_dir.path()).mkpath(QStringLiteral("config/Zelmor")));
  }
  // The hook and the configuration are static and outlive the test. Left in place, they would
  // change documents built later in this process.
  void TearDown() override {
    zelmor::XrayConfig::routingHook = nullptr;
    zelmor::AppConfig::resetForTesting();
  }

  void write(const QString& name, const std::string& text) {
    QFile file(_dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.data(), static_cast<qint64>(text.size()));
  }

  // Takes the options by value, so putting the subcommand in front leaves the caller's list as it
  // was.
  zelmor::testing::ChildResult run(std::vector<std::string> options) {
    options.insert(options.begin(), "engine-document");
    return runChild(ZELMOR_CORE_PATH, options);
  }

  std::string path(const char* name) const { return _dir.filePath(QString::fromLatin1(name)).toStdString(); }

  // Declared before the two members below because both take their values from its path; they are
  // also destroyed before the folder is removed.
  QTemporaryDir _dir;
  zelmor::testing::ScopedCoreCommandEnvironment _command{_dir.path()};
  // The service's document rewrite runs in this process too: its log goes to this test's folder,
  // never to the machine's.
  ScopedEnv _programData{"ProgramData", _dir.filePath(QStringLiteral("program")).toUtf8()};
};

TEST_F(EngineDocumentCommand, PrintsTheDocumentWithTheStoredSplitTunnellingAndLanSetting) {
  Json preferences = Json::object();
  preferences["desktop.lanAccess"] = false;
  // The value is a text that itself holds JSON, not a nested object, so it is stored as a string.
  preferences["split.settings"] =
      R"({"enabled":true,"mode":"only","lists":{"only":{"sites":[{"domain":"video.example.com","includeSubdomains":false}]}},)"
      R"("touched":["except","except.RU","only","only.RU"]})";
  write(QStringLiteral("config/Zelmor/preferences.json"), preferences.dump());

  const auto result = run({"--servers", path("servers.json"), "--exit", "exit.example.net", "--transport",
                           "hysteria2", "--entry", "entry.example.net", "--entry-transport", "vless"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // A successful run must leave standard error empty, not just exit with 0.
  EXPECT_EQ(result.err, "");

  // The same hops and the routing the desktop shell would install, built here.
  zelmor::AppConfig::load(_dir.filePath(QStringLiteral("zelmor.conf")));
  const Json servers = Json::parse(kServers);
  const auto exit = zelmor::TunnelHop::of(zelmor::Server::fromJson(servers[0]), zelmor::Transport::hysteria2);
  const auto entry = zelmor::TunnelHop::of(zelmor::Server::fromJson(servers[1]), zelmor::Transport::vless);
  // The stored settings in routing form: mode "only" becomes onlyListed, and a site with
  // includeSubdomains false becomes a "full:" domain, which Xray matches exactly.
  zelmor::XrayRouting routing;
  routing.onlyListed = true;
  routing.domains = QStringList{QStringLiteral("full:video.example.com")};
  // build() takes only the hops, so the routing reaches it through this hook. The lambda holds its
  // own copy of it.
  zelmor::XrayConfig::routingHook = [routing] { return routing; };
  // The command ends its output with a newline that build() does not add.
  EXPECT_EQ(result.out, zelmor::XrayConfig::build(*exit, entry).toStdString() + "\n");

  const Json rules = Json::parse(result.out)["routing"]["rules"];
  // Xray takes the first rule that matches, so this one has to lead: the speed-test host goes to
  // the exit although the stored list does not name it. The port given in zelmor.conf is not part
  // of the domain.
  EXPECT_EQ(rules[0].dump(), R"({"type":"field","domain":["full:speed.example.com"],"outboundTag":"exit"})");
  // The service's rewrite must accept what the command prints. The callback returns each host
  // unchanged, so no name has to be looked up.
  const auto rewritten = brenvik::buildXrayConfig(result.out, [](const std::string& host) { return host; });
  EXPECT_TRUE(rewritten) << rewritten.error().message();
}

TEST_F(EngineDocumentCommand, ATransportTheServerLacksFallsBackAndEveryErrorGoesToStandardError) {
  const auto fallback =
      run({"--servers", path("servers.json"), "--exit", "entry.example.net", "--transport", "hysteria2"});
  // The entry server has no hysteria2 endpoint, yet the run succeeds with vless. A missing awg
  // endpoint gets no such fallback and is an error in the table below.
  ASSERT_EQ(fallback.exitCode, 0) << fallback.err;
  EXPECT_EQ(Json::parse(fallback.out)["outbounds"][0]["protocol"], "vless");

  const struct {
    const char* name;
    std::vector<std::string> options;
    // 1 when the command line is complete but cannot be carried out, 2 when the command line
    // itself is wrong.
    int exitCode;
    // The exact text of standard error, or null where only its kind is checked.
    const char* error;
  } cases[] = {
      {"an AmneziaWG hop",
       {"--servers", path("servers.json"), "--exit", "exit.example.net", "--transport", "awg"},
       1,
       "zelmor-core: Xray has no AmneziaWG outbound\n"},
      {"an AmneziaWG entry",
       {"--servers", path("servers.json"), "--exit", "exit.example.net", "--transport", "vless", "--entry",
        "exit.example.net", "--entry-transport", "awg"},
       1,
       "zelmor-core: Xray has no AmneziaWG outbound\n"},
      {"a server not in the list",
       {"--servers", path("servers.json"), "--exit", "nowhere.example.net", "--transport", "vless"},
       1,
       "zelmor-core: no server nowhere.example.net in the list\n"},
      {"an unknown transport",
       {"--servers", path("servers.json"), "--exit", "exit.example.net", "--transport", "wireguard"},
       1,
       "zelmor-core: unknown transport \"wireguard\" (vless, hysteria2 or awg)\n"},
      {"a server without that endpoint",
       {"--servers", path("servers.json"), "--exit", "entry.example.net", "--transport", "awg"},
       1,
       "zelmor-core: entry.example.net offers no awg endpoint\n"},
      {"a list that is no JSON list",
       {"--servers", path("zelmor.conf"), "--exit", "exit.example.net", "--transport", "vless"},
       1,
       nullptr},
      {"a missing list",
       {"--servers", path("absent.json"), "--exit", "exit.example.net", "--transport", "vless"},
       1,
       nullptr},
      {"no exit", {"--servers", path("servers.json"), "--transport", "vless"}, 2, nullptr},
      {"an entry without its transport",
       {"--servers", path("servers.json"), "--exit", "exit.example.net", "--transport", "vless", "--entry",
        "entry.example.net"},
       2,
       nullptr},
      {"an unknown option",
       {"--servers", path("servers.json"), "--exit", "exit.example.net", "--transport", "vless", "--verbose",
        "1"},
       2,
       nullptr},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const auto result = run(row.options);
    EXPECT_EQ(result.exitCode, row.exitCode);
    // A failed run prints nothing here, so a caller that reads standard output never gets part of
    // a document.
    EXPECT_EQ(result.out, "");
    if (row.error != nullptr) {
      EXPECT_EQ(result.err, row.error);
    } else {
      // Without an exact text the exit code picks what to look for: the usage line for 2, the
      // program's own error prefix for 1.
      EXPECT_NE(result.err.find(row.exitCode == 2 ? "usage: zelmor-core engine-document" : "zelmor-core: "),
                std::string::npos)
          << result.err;
    }
  }
}

}  // namespace
