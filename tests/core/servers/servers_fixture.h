#pragma once

#include <QDir>
#include <QStringList>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "core/servers/latency_probe.h"
#include "core/servers/regional_access.h"
#include "core/servers/server_catalog.h"
#include "core/servers/server_flags.h"
#include "tests/core/api/loopback_server.h"
#include "tests/core/config/api_fixture.h"
#include "tests/core/platform/fake_tcp_connector.h"

namespace zelmor::testing {

// The server stores over a scripted configuration API and scripted TCP connects, on virtual time,
// with a preference file, an app log and a temporary folder of the test's own.
class ServersFixture : public ConfigApiFixture {
protected:
  using Json = nlohmann::ordered_json;

  void SetUp() override {
    ConfigApiFixture::SetUp();
    ASSERT_TRUE(QDir().mkpath(_temp));
    LatencyProbe::setConnectorForTesting(_tcp);
  }

  void TearDown() override {
    // Disk work of the flag cache finishes on the event loop; time runs out whatever waits on it.
    runUntil([] { return ServerFlags::_inFlight().isEmpty(); });
    while (_clock.advanceToNext()) {
    }
    ConfigApiFixture::TearDown();
  }

  // A server object of the list: a VLESS endpoint unless `vless` is false, a Hysteria 2 one when
  // asked; `extra` members are added as given.
  static Json server(const std::string& host, const std::string& location, const std::string& country = "DE",
                     Json extra = Json::object()) {
    Json object = {{"hostname", host}, {"country", country}, {"location", location}};
    object["vless"] = {{"port", 443}, {"uuid", "u"}, {"sni", "s.example"}, {"publicKey", "k"}};
    for (auto& [key, value] : extra.items())
      object[key] = value;
    if (object["vless"].is_null()) object.erase("vless");
    return object;
  }
  static Json hysteriaOnly(const std::string& host, const std::string& location,
                           Json extra = Json::object()) {
    Json object = server(host, location, "DE", std::move(extra));
    object.erase("vless");
    object["hysteria2"] = {{"port", 8443}, {"password", "p"}};
    return object;
  }
  static QByteArray text(const Json& list) { return QByteArray::fromStdString(list.dump()); }

  // A start that finds this list stored.
  static void storeList(const Json& list, std::optional<qint64> fetchedAtMs = std::nullopt) {
    Preferences::setText(QStringLiteral("servers.list"), QString::fromStdString(list.dump()));
    if (fetchedAtMs)
      Preferences::setInt(QStringLiteral("servers.listFetchedAt"), *fetchedAtMs);
    else
      Preferences::remove(QStringLiteral("servers.listFetchedAt"));
    ServerCatalog::resetForTesting();
    ServerCatalog::load();
  }

  static QStringList hosts(const std::vector<ServerPtr>& servers) {
    QStringList names;
    for (const ServerPtr& server : servers)
      names << server->hostname;
    return names;
  }
  static QString host(const ServerPtr& server) { return server ? server->hostname : QStringLiteral("none"); }

  // Runs the event loop (for disk work) and virtual time until `done` holds.
  bool runUntil(const std::function<bool()>& done) {
    return runEventLoopUntil([this, &done] {
      while (!done() && _clock.advanceToNext()) {
      }
      return done();
    });
  }

  // Runs a task without a result on virtual time to its end.
  void complete(QCoro::Task<> task) {
    TaskProbe<> probe(std::move(task));
    while (!probe.done() && _clock.advanceToNext()) {
    }
    EXPECT_TRUE(probe.done());
    EXPECT_FALSE(probe.failed());
  }

  qint64 nowMs() const { return _clock.now().toMSecsSinceEpoch(); }
  std::size_t requests() const { return _http->sent().size(); }

  QString _temp = _dir.filePath(QStringLiteral("temp"));
  ScopedEnv _tempEnv{"TEMP", _temp.toUtf8()};
  std::shared_ptr<FakeTcpConnector> _tcp = std::make_shared<FakeTcpConnector>();
};

}  // namespace zelmor::testing
