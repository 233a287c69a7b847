/*
 * Checks the maximum-security switch, whether it is available and which server it selects. Each
 * test writes a preference file, loads it as a start of the app would, and compares the answers of
 * MaxSecurity with what was stored. The preferences, the switch and the catalog are static state,
 * so start() loads the first, resets the other two and only then loads the catalog, which brings
 * the stored switch into effect. Writes are checked by reading the file again, not by asking
 * MaxSecurity.
 */
#include "core/vpn/max_security.h"

#include <QFile>

#include "tests/core/vpn/protocol_fixture.h"

namespace {

using zelmor::MaxSecurity;
using zelmor::Preferences;
using zelmor::ServerCatalog;
using Json = nlohmann::ordered_json;

class MaxSecurityTest : public zelmor::testing::ProtocolFixture {
protected:
  // A start over a preference file holding the switch (none: absent) and the server list.
  void start(std::optional<bool> on, const Json& list) {
    // The list is stored as a string that itself holds JSON, hence one dump() here and another for
    // the whole file.
    Json stored = {{"servers.list", list.dump()}};
    // Left out for nullopt, so that an absent key is a different case from a stored false.
    if (on) stored["protocols.maxSecurity"] = *on;
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::fromStdString(stored.dump()));
    file.close();
    Preferences::load(path());
    MaxSecurity::resetForTesting();
    ServerCatalog::resetForTesting();
    ServerCatalog::load();
  }

  // Gives nullopt both for a file that can't be opened and for a key that isn't there.
  std::optional<Json> storedSwitch() const {
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const Json stored = Json::parse(file.readAll().toStdString());
    if (!stored.contains("protocols.maxSecurity")) return std::nullopt;
    return stored["protocols.maxSecurity"];
  }

  QString path() const { return _dir.filePath(QStringLiteral("stored.json")); }

  // Works on a copy, so the entry passed in stays as it was.
  static Json hidden(Json object) {
    object["hidden"] = true;
    return object;
  }
};

TEST_F(MaxSecurityTest, TheHiddenVlessServerWhileTheSwitchIsOn) {
  const Json visible = server("fra1.example", "Frankfurt", {"vless", "hysteria2"});
  const Json hiddenHysteria = hidden(server("kix1.example", "Kyoto", {"hysteria2"}));
  const Json hiddenVless = hidden(server("zrh9.example", "Zurich", {"vless"}));
  // Availability depends on the list alone and the switch on the stored value alone; a server
  // comes out only when both hold. So "off" is available yet gives none, and a hidden Hysteria2
  // server or a visible VLESS one doesn't count.
  const struct {
    const char* name;
    std::optional<bool> stored;
    Json list;
    bool on;
    bool available;
    const char* server;  // null: none
  } cases[] = {
      {"on", true, Json::array({visible, hiddenHysteria, hiddenVless}), true, true, "zrh9.example"},
      {"off", false, Json::array({visible, hiddenVless}), false, true, nullptr},
      {"absent is off", std::nullopt, Json::array({visible, hiddenVless}), false, true, nullptr},
      {"on without a hidden VLESS server", true, Json::array({visible, hiddenHysteria}), true, false,
       nullptr},
      {"on without a list", true, Json::array(), true, false, nullptr},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    start(row.stored, row.list);
    EXPECT_EQ(MaxSecurity::on(), row.on);
    EXPECT_EQ(MaxSecurity::isAvailable(), row.available);
    EXPECT_EQ(host(MaxSecurity::server()),
              row.server ? QString::fromLatin1(row.server) : QStringLiteral("none"));
  }
}

TEST_F(MaxSecurityTest, SetOnTakesEffectAtOnceAndIsStored) {
  start(std::nullopt, Json::array({server("fra1.example", "Frankfurt", {"vless"}),
                                   hidden(server("zrh9.example", "Zurich", {"vless"}))}));
  EXPECT_EQ(MaxSecurity::server(), nullptr);
  MaxSecurity::setOn(true);
  EXPECT_TRUE(MaxSecurity::on());
  EXPECT_EQ(host(MaxSecurity::server()), QStringLiteral("zrh9.example"));
  EXPECT_EQ(storedSwitch(), Json(true));
  MaxSecurity::setOn(false);
  EXPECT_EQ(MaxSecurity::server(), nullptr);
  EXPECT_EQ(storedSwitch(), Json(false));

  // The next start reads it back.
  MaxSecurity::setOn(true);
  // Only the switch is reset; the preferences stay loaded, so the value can come back from them.
  MaxSecurity::resetForTesting();
  EXPECT_FALSE(MaxSecurity::on());  // false until loaded
  ServerCatalog::load();
  EXPECT_TRUE(MaxSecurity::on());
}

TEST_F(MaxSecurityTest, BeforeTheStoreIsHandedOverTheSwitchIsOffAndNotWritten) {
  // Stored as false, so that a stray write of true would show in the file.
  start(false, Json::array({server("fra1.example", "Frankfurt", {"vless"})}));
  MaxSecurity::resetForTesting();
  MaxSecurity::setOn(true);
  EXPECT_TRUE(MaxSecurity::on());  // in memory
  EXPECT_EQ(storedSwitch(), Json(false));
}

}  // namespace
