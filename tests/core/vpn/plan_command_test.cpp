// `zelmor-core plan` against the demo world, without a keyring: no AmneziaWG keys, so no ghost.
#include "tests/core/vpn/plan_command_fixture.h"

namespace {

class PlanCommandTest : public zelmor::testing::PlanCommandFixture {};

TEST_F(PlanCommandTest, PlansForRestrictedRuleLessAndUnrestrictedCountriesWithoutAmneziaWgKeys) {
  // The demo world's rules: RU awg, hysteria2, vless; CN vless, hysteria2; IR restricted without an
  // order; AmneziaWG switched on.
  const char* const proxies = "auto,stealth,turbo";
  // Without keys awg is gone before anything is ordered, so the split switch changes nothing: RU
  // with vless last working and split on gives vless,hysteria2 for ber1. A null country together
  // with the fixture's LC_ALL=C leaves no country, which plans as unrestricted. Ghost stays the
  // stored mode but runs as auto, so the mode line shows both. Stealth keeps vless first although
  // hysteria2 worked last. Turbo outside a restricted country allows hysteria2 alone, so fra1,
  // which has only vless, prints "-".
  const PlanCase cases[] = {
      {"unrestricted",
       "DE",
       "auto",
       nullptr,
       false,
       "mode auto effective auto",
       {line("fra1", "vless", "ams1", "free", "europe"),
        line("ber1", "vless,hysteria2", "fra1", "free", "europe"),
        line("ams1", "hysteria2", "fra1", "none", "europe"),
        line("rtm1", "vless,hysteria2", "fra1", "crowded", "europe"),
        line("nyc1", "vless", "fra1", "medium", "americas"), line("muc1", "vless", "fra1", "free", "europe"),
        line("chi1", "hysteria2", "fra1", "medium", "americas"),
        line("ist1", "vless,hysteria2", "fra1", "none", "other"),
        line("syd1", "vless", "fra1", "free", "asiaPacific")}},
      {"no stored country and a locale without one",
       nullptr,
       nullptr,
       "hysteria2",
       false,
       "mode auto effective auto",
       {line("ber1", "hysteria2,vless", "fra1", "free", "europe"),
        line("muc1", "vless", "fra1", "free", "europe")}},
      {"restricted with a rule whose awg drops out",
       "RU",
       "auto",
       nullptr,
       false,
       "mode auto effective auto",
       {line("fra1", "vless", "ams1", "free", "europe"),
        line("ber1", "hysteria2,vless", "ams1", "free", "europe"),
        line("ams1", "hysteria2", "fra1", "none", "europe"), line("muc1", "vless", "ams1", "free", "europe"),
        line("chi1", "hysteria2", "ams1", "medium", "americas")}},
      {"restricted with a rule, last working vless",
       "RU",
       "auto",
       "vless",
       true,
       "mode auto effective auto",
       {line("ber1", "vless,hysteria2", "ams1", "free", "europe"),
        line("ams1", "hysteria2", "fra1", "none", "europe")}},
      {"restricted without an order",
       "IR",
       "auto",
       nullptr,
       true,
       "mode auto effective auto",
       {line("ber1", "hysteria2,vless", "fra1", "free", "europe"),
        line("muc1", "vless", "fra1", "free", "europe"),
        line("chi1", "hysteria2", "fra1", "medium", "americas")}},
      {"restricted with China's own rule",
       "CN",
       "auto",
       nullptr,
       false,
       "mode auto effective auto",
       {line("ber1", "vless,hysteria2", "sin1", "free", "europe"),
        line("sin1", "vless,hysteria2", "fra1", "medium", "asiaPacific"),
        line("ams1", "hysteria2", "sin1", "none", "europe")}},
      {"ghost chosen without keys runs as auto",
       "RU",
       "ghost",
       nullptr,
       false,
       "mode ghost effective auto",
       {line("ber1", "hysteria2,vless", "ams1", "free", "europe"),
        line("muc1", "vless", "ams1", "free", "europe")}},
      {"stealth in a restricted country",
       "RU",
       "stealth",
       "hysteria2",
       false,
       "mode stealth effective stealth",
       {line("ber1", "vless,hysteria2", "ams1", "free", "europe"),
        line("ams1", "hysteria2", "fra1", "none", "europe"),
        line("fra1", "vless", "ams1", "free", "europe")}},
      {"turbo unrestricted",
       "DE",
       "turbo",
       nullptr,
       false,
       "mode turbo effective turbo",
       {line("ber1", "hysteria2", "fra1", "free", "europe"), line("fra1", "-", "ams1", "free", "europe")}},
  };
  // A server line reads "server <host> plan <transports> entry ...", split at spaces, so field 3,
  // counted from 0, holds the transports that are searched for awg.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    Run run;
    // `true` runs the command without a keyring. A fatal failure has to end the test here, because
    // the next line reads `lines[2]`, which exists only once `planCase` has found all 29 lines.
    ASSERT_NO_FATAL_FAILURE(planCase(row, true, proxies, run));
    EXPECT_TRUE(run.lines[2].startsWith(QStringLiteral("server fra1.demo.zelmor.example ")));  // list order
    // Nothing plans AmneziaWG without keys.
    for (const QString& each : run.lines.mid(2))
      EXPECT_FALSE(each.section(QLatin1Char(' '), 3, 3).contains(QStringLiteral("awg")))
          << each.toStdString();
  }
}

TEST_F(PlanCommandTest, WithoutAServerListItSaysSoAndExitsOne) {
  // The world has to be down before the command starts, or it could fetch a list.
  ASSERT_TRUE(_world.stop());
  const Run run = plan(true);
  EXPECT_EQ(run.exitCode, 1);
  // The comparison covers the whole output: the mode and the offered modes do not depend on a
  // server list and are still printed, and no server line follows.
  EXPECT_EQ(run.lines, (QStringList{QStringLiteral("mode auto effective auto"),
                                    QStringLiteral("modes auto,stealth,turbo")}));
  // The world is still stopped, so 2 instead of 1 shows that the extra argument decides the exit
  // code here, not the missing list.
  EXPECT_EQ(command({QStringLiteral("plan"), QStringLiteral("--refresh")}, true).exitCode, 2);
}

}  // namespace
