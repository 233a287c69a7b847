// `zelmor-core plan` against the demo world with the real keyring (run inside
// tests/core/device/with_keyring): first without the device's AmneziaWG keys, then with the keys
// that `zelmor-core register` obtained.
#include <QRegularExpression>

#include "core/device/keychain_backend.h"
#include "tests/core/vpn/plan_command_fixture.h"

namespace {

class PlanCommandKeyringTest : public zelmor::testing::PlanCommandFixture {};

// Each command is a new process, so the keys that `register` obtains reach the later plans only
// through the session keyring. That fixes the order: remove old keys, plan without them, register,
// then plan with them.
TEST_F(PlanCommandKeyringTest, GhostJoinsThePlansOnceTheDeviceHoldsAmneziaWgKeys) {
  // The keyring's session is shared with the other tests of this run: start without keys.
  for (const char* key : {"device.awg", "device.awg.pending"})
    QCoro::waitFor(zelmor::KeychainBackend().remove(QString::fromLatin1(key)));
  given("RU", "auto", nullptr, false);
  // `false` leaves the keyring reachable, so the missing ghost mode comes from the missing keys
  // and not from a missing keyring.
  const Run before = plan(false);
  ASSERT_EQ(before.exitCode, 0);
  ASSERT_GE(before.lines.size(), 2);
  EXPECT_EQ(before.lines[1], QStringLiteral("modes auto,stealth,turbo"));
  // RU's rule is awg, hysteria2, vless. Without keys awg falls out and the other two keep their
  // order; the first case below expects awg back in front of them.
  EXPECT_EQ(serverLine(before.lines, "ber1"), line("ber1", "hysteria2,vless", "ams1", "free", "europe"));

  const Run registered = command({QStringLiteral("register")}, false);
  ASSERT_EQ(registered.exitCode, 0);
  // Checks for one host address (/32) that starts with 10.66, since the exact address is not fixed
  // here.
  static const QRegularExpression address(QStringLiteral("^10\\.66\\.[0-9.]+/32$"));
  ASSERT_EQ(registered.lines.size(), 2);
  ASSERT_TRUE(address.match(registered.lines[1]).hasMatch())
      << registered.lines.join(QLatin1Char('\n')).toStdString();

  // Split tunnelling moves awg to the end even when it worked last: RU's awg, hysteria2, vless
  // becomes hysteria2, vless, awg. Each server then keeps only the transports it has, so muc1,
  // without hysteria2, prints vless,awg. A rule without awg (CN) does not gain it, and outside
  // restricted countries a last working awg is ignored. In ghost mode a server without awg prints
  // "-".
  const PlanCase cases[] = {
      {"restricted with a rule",
       "RU",
       "auto",
       nullptr,
       false,
       "mode auto effective auto",
       {line("ber1", "awg,hysteria2,vless", "ams1", "free", "europe"),
        line("ams1", "awg,hysteria2", "fra1", "none", "europe"),
        line("muc1", "awg,vless", "ams1", "free", "europe"), line("fra1", "vless", "ams1", "free", "europe"),
        line("chi1", "hysteria2", "ams1", "medium", "americas")}},
      {"restricted with a rule, last working vless",
       "RU",
       "auto",
       "vless",
       false,
       "mode auto effective auto",
       {line("ber1", "vless,awg,hysteria2", "ams1", "free", "europe"),
        line("muc1", "vless,awg", "ams1", "free", "europe")}},
      {"restricted with a rule, split tunnelling on, last working awg",
       "RU",
       "auto",
       "awg",
       true,
       "mode auto effective auto",
       {line("ber1", "hysteria2,vless,awg", "ams1", "free", "europe"),
        line("ams1", "hysteria2,awg", "fra1", "none", "europe"),
        line("muc1", "vless,awg", "ams1", "free", "europe")}},
      {"restricted without an order",
       "IR",
       "auto",
       nullptr,
       false,
       "mode auto effective auto",
       {line("ber1", "awg,hysteria2,vless", "fra1", "free", "europe"),
        line("ams1", "awg,hysteria2", "fra1", "none", "europe"),
        line("muc1", "awg,vless", "fra1", "free", "europe")}},
      {"restricted without an order, split tunnelling on",
       "IR",
       "auto",
       nullptr,
       true,
       "mode auto effective auto",
       {line("ber1", "hysteria2,vless,awg", "fra1", "free", "europe"),
        line("muc1", "vless,awg", "fra1", "free", "europe")}},
      {"restricted with a rule that leaves awg out",
       "CN",
       "auto",
       nullptr,
       false,
       "mode auto effective auto",
       {line("ber1", "vless,hysteria2", "sin1", "free", "europe"),
        line("ams1", "hysteria2", "sin1", "none", "europe")}},
      {"unrestricted",
       "DE",
       "auto",
       "awg",
       false,
       "mode auto effective auto",
       {line("ber1", "vless,hysteria2", "fra1", "free", "europe"),
        line("muc1", "vless", "fra1", "free", "europe")}},
      {"ghost",
       "DE",
       "ghost",
       nullptr,
       true,
       "mode ghost effective ghost",
       {line("ber1", "awg", "fra1", "free", "europe"), line("muc1", "awg", "fra1", "free", "europe"),
        line("fra1", "-", "ams1", "free", "europe"), line("chi1", "-", "fra1", "medium", "americas")}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    Run run;
    // An ASSERT inside `planCase` only leaves that function; this wrapper also ends the test. The
    // offered modes are the same in every case, since they do not depend on the chosen one.
    ASSERT_NO_FATAL_FAILURE(planCase(row, false, "auto,ghost,stealth,turbo", run));
  }
}

}  // namespace
