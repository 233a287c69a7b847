#pragma once

#include <QSet>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/device/awg_identity.h"
#include "core/device/secure_store.h"
#include "core/servers/regional_access.h"
#include "core/servers/server_catalog.h"
#include "core/servers/server_choice.h"
#include "core/split/split_tunneling.h"
#include "core/vpn/max_security.h"
#include "tests/core/config/api_fixture.h"
#include "tests/core/device/fake_secure_backend.h"

namespace zelmor::testing {

// The stores the protocol plan reads, each set the way a start finds it: the country, the remote
// configuration, the device's AmneziaWG keys in a fake keyring, split tunnelling and the server
// list, all kept in the test's own preference file.
class ProtocolFixture : public ConfigApiFixture {
protected:
  using Json = nlohmann::ordered_json;

  void SetUp() override {
    ConfigApiFixture::SetUp();
    SecureStore::setBackendForTesting(_keyring);
    SplitTunneling::resetForTesting();
  }

  void TearDown() override {
    ServerCatalog::resetForTesting();
    RegionalAccess::resetForTesting();
    MaxSecurity::resetForTesting();
    ServerChoice::resetForTesting();
    AwgIdentity::resetForTesting();
    SecureStore::resetForTesting();
    SplitTunneling::resetForTesting();
    ConfigApiFixture::TearDown();
  }

  // The stored country (none: a locale without one).
  static void country(const std::optional<QString>& code) {
    if (code)
      Preferences::setText(QStringLiteral("region.country"), *code);
    else
      Preferences::remove(QStringLiteral("region.country"));
    Region::load();
  }

  // The cached remote configuration: the "regions" value as given, and the flag "awg".
  static void remote(const Json& regions, bool awgFlag = true) {
    const Json config = {{"flags", {{"awg", awgFlag}}}, {"regions", regions}};
    Preferences::setText(QStringLiteral("remoteConfig"), QString::fromStdString(config.dump()));
    RemoteConfig::load();
  }

  // Whether the keyring holds the device's AmneziaWG keys, loaded as at start-up.
  void awgKeys(bool present) {
    AwgIdentity::resetForTesting();
    _keyring->values.erase(QStringLiteral("device.awg"));
    if (present)
      _keyring->values[QStringLiteral("device.awg")] = QString::fromStdString(Json{
          {"privateKey", QByteArray(32, '\x11').toBase64().toStdString()},
          {"presharedKey", QByteArray(32, '\x22').toBase64().toStdString()},
          {"address", "10.66.0.2/32"}}.dump());
    QCoro::waitFor(AwgIdentity::load());
  }

  // Split tunnelling as a start finds it stored.
  static void split(bool enabled) {
    Preferences::setText(QStringLiteral("split.settings"),
                         QString::fromStdString(Json{{"enabled", enabled}}.dump()));
    SplitTunneling::resetForTesting();
    QCoro::waitFor(SplitTunneling::load());
  }

  // A server object with the named endpoints ("vless", "hysteria2", "awg").
  static Json server(const std::string& host, const std::string& location,
                     const std::vector<std::string>& endpoints, const std::string& country = "DE") {
    Json object = {{"hostname", host}, {"country", country}, {"location", location}};
    for (const std::string& endpoint : endpoints) {
      if (endpoint == "vless")
        object["vless"] = {{"port", 443}, {"uuid", "u"}, {"sni", "s.example"}, {"publicKey", "k"}};
      else if (endpoint == "hysteria2")
        object["hysteria2"] = {{"port", 8443}, {"password", "p"}};
      else if (endpoint == "awg")
        object["awg"] = {{"port", 51820}, {"publicKey", "SyQaFOX8f+Rw179Dz19G/KLRSC220Z+9T96yYuJripE="}};
    }
    return object;
  }
  static ServerPtr parsed(const Json& object) { return Server::fromJson(object); }

  // A start that finds this list stored.
  static void catalogue(const Json& list) {
    Preferences::setText(QStringLiteral("servers.list"), QString::fromStdString(list.dump()));
    ServerCatalog::resetForTesting();
    ServerCatalog::load();
  }

  static void unreachable(const QStringList& hosts) {
    Preferences::setTextList(QStringLiteral("region.unreachableHosts"), hosts);
  }

  static QString host(const ServerPtr& server) { return server ? server->hostname : QStringLiteral("none"); }

  std::shared_ptr<FakeSecureBackend> _keyring = std::make_shared<FakeSecureBackend>();
};

}  // namespace zelmor::testing
