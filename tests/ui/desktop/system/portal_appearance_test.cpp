/*
 * Checks how PortalAppearance arrives at its dark and reduced-motion values: from one ReadAll when
 * it is made, from SettingChanged afterwards, and from two environment variables that take
 * precedence. Each test runs on its own PrivateBus, where a FakePortal plays the desktop and the
 * layer connects as a separate client. Values stored silently before the layer is made test the
 * first read, and values announced later test the signal path. The tests without a portal or a
 * bus, or with unusable answers, expect the defaults: light, with motion on.
 */
#include "ui/desktop/system/portal_appearance.h"

#include <gtest/gtest.h>

#include <QDBusVariant>
#include <QSignalSpy>
#include <atomic>
#include <memory>

#include "tests/support/scoped_env.h"
#include "tests/ui/desktop/system/fake_portal.h"
#include "tests/ui/desktop/system/private_bus.h"

namespace {

using zelmor::PortalAppearance;
using zelmor::testing::FakePortal;
using zelmor::testing::PrivateBus;
using zelmor::testing::ScopedEnv;

const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString gnome = QStringLiteral("org.gnome.desktop.interface");
const QString colorScheme = QStringLiteral("color-scheme");
const QString reducedMotion = QStringLiteral("reduced-motion");
const QString enableAnimations = QStringLiteral("enable-animations");

// An upper limit only: QSignalSpy::wait returns as soon as the signal arrives, so a passing test
// does not spend this time.
constexpr int signalTimeoutMs = 5000;

// Puts the value in a D-Bus variant inside the QVariant, so the reader has to unwrap one level
// more than for a plain value.
QVariant twiceWrapped(const QVariant& value) {
  return QVariant::fromValue(QDBusVariant(value));
}

// Each test has a bus of its own; the portal is put on it by the test.
class PortalAppearanceTest : public ::testing::Test {
protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against an empty
  // address.
  void SetUp() override { ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start"; }
  // The layer goes first, while its connection and the portal still exist; then the portal, then
  // the named connections. The bus itself is a member and outlives them all, since members are
  // destroyed after TearDown.
  void TearDown() override {
    layer.reset();
    portal.reset();
    for (const QString& name : connections)
      QDBusConnection::disconnectFromBus(name);
  }

  // Starts the portal on the test's bus and keeps it in the fixture, so the reference holds until
  // TearDown or another startPortal.
  FakePortal& startPortal() {
    portal = std::make_unique<FakePortal>(bus.address());
    EXPECT_TRUE(portal->isServing());
    return *portal;
  }

  // Makes the layer on a connection of its own and records the name for TearDown. A second call in
  // one test replaces the layer, which leaves references from the first call dangling.
  PortalAppearance& makeLayer() {
    // Qt keeps connections by name, and connectToBus with a name in use gives back the existing
    // connection. The running number gives every layer a fresh one.
    static std::atomic<int> count{0};
    const QString name = QStringLiteral("zelmor-appearance-test-%1").arg(++count);
    connections.append(name);
    layer = std::make_unique<PortalAppearance>(QDBusConnection::connectToBus(bus.address(), name));
    return *layer;
  }

  PrivateBus bus;
  std::unique_ptr<FakePortal> portal;
  std::unique_ptr<PortalAppearance> layer;
  QStringList connections;
  // As members these two are in place before SetUp and the test body, and so before any layer is
  // made. A test that wants an override puts its own ScopedEnv on top.
  ScopedEnv noColorOverride{"ZELMOR_COLOR_SCHEME", std::nullopt};
  ScopedEnv noMotionOverride{"ZELMOR_REDUCE_MOTION", std::nullopt};
};

struct Setting {
  QString nameSpace;
  QString key;
  QVariant value;
};

struct ReadCase {
  const char* name;
  std::vector<Setting> settings;
  bool dark;
  bool reduceMotion;
};

class PortalAppearanceRead : public PortalAppearanceTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(PortalAppearanceRead, ReadsBothKeysWhenMade) {
  FakePortal& fake = startPortal();
  // Stored without an announcement and before the layer exists, so the layer can learn these
  // values only by asking.
  for (const Setting& s : GetParam().settings)
    fake.set(s.nameSpace, s.key, s.value, false);
  const PortalAppearance& made = makeLayer();
  // One call has to serve the color scheme and both motion keys; a separate read per key would
  // raise the count.
  EXPECT_EQ(fake.readCalls(), 1);
  EXPECT_EQ(made.isDark(), GetParam().dark);
  EXPECT_EQ(made.reduceMotion(), GetParam().reduceMotion);
}

// Only a number equal to 1 means dark: signed and unsigned both count, the text "1" does not. The
// low 32 bits of hugeNumber are 1, so cutting it to 32 bits would wrongly give dark. Motion is
// reduced when either source says so: reduced-motion 0 together with enable-animations false still
// gives true. The text "false" is not taken for a boolean.
INSTANTIATE_TEST_SUITE_P(
    Settings, PortalAppearanceRead,
    ::testing::Values(
        ReadCase{"nothing", {}, false, false},
        ReadCase{"darkScheme", {{appearance, colorScheme, QVariant(1u)}}, true, false},
        ReadCase{"noPreference", {{appearance, colorScheme, QVariant(0u)}}, false, false},
        ReadCase{"lightScheme", {{appearance, colorScheme, QVariant(2u)}}, false, false},
        ReadCase{"signedOne", {{appearance, colorScheme, QVariant(1)}}, true, false},
        ReadCase{"textOne", {{appearance, colorScheme, QVariant(QStringLiteral("1"))}}, false, false},
        ReadCase{"hugeNumber",
                 {{appearance, colorScheme, QVariant(Q_UINT64_C(0x8000000000000001))}},
                 false,
                 false},
        ReadCase{"wrappedTwice", {{appearance, colorScheme, twiceWrapped(QVariant(1u))}}, true, false},
        ReadCase{"otherNamespace", {{gnome, colorScheme, QVariant(1u)}}, false, false},
        ReadCase{"reducedMotion", {{appearance, reducedMotion, QVariant(1u)}}, false, true},
        ReadCase{"noMotionPreference", {{appearance, reducedMotion, QVariant(0u)}}, false, false},
        ReadCase{"animationsOff", {{gnome, enableAnimations, QVariant(false)}}, false, true},
        ReadCase{"animationsOffWithoutPreference",
                 {{appearance, reducedMotion, QVariant(0u)}, {gnome, enableAnimations, QVariant(false)}},
                 false,
                 true},
        ReadCase{"animationsOn", {{gnome, enableAnimations, QVariant(true)}}, false, false},
        ReadCase{
            "animationsText", {{gnome, enableAnimations, QVariant(QStringLiteral("false"))}}, false, false},
        ReadCase{"both",
                 {{appearance, colorScheme, QVariant(1u)}, {appearance, reducedMotion, QVariant(1u)}},
                 true,
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortalAppearanceTest, FollowsSettingChangedAndTellsOnlyOfRealChanges) {
  FakePortal& fake = startPortal();
  PortalAppearance& watched = makeLayer();
  QSignalSpy changed(&watched, &PortalAppearance::changed);

  // Announced, unlike in the read tests: the layer has already done its reading, so only the
  // signal can bring this value.
  fake.set(appearance, colorScheme, QVariant(1u));
  ASSERT_TRUE(changed.wait(signalTimeoutMs));
  EXPECT_TRUE(watched.isDark());

  // Neither of these changes anything; the motion change after them does.
  fake.announce(appearance, colorScheme, QVariant(1u));
  // A known key in a foreign namespace, with a value that would turn the layer light if the
  // namespace were ignored.
  fake.announce(QStringLiteral("org.example.other"), colorScheme, QVariant(0u));
  fake.announce(appearance, QStringLiteral("accent-color"), QVariant(3u));
  fake.set(gnome, enableAnimations, QVariant(false));
  ASSERT_TRUE(changed.wait(signalTimeoutMs));
  // The announcements come from one sender and arrive in the order sent, so the ignored ones have
  // been handled before the motion change. Had one of them raised the signal, the wait could have
  // ended on it, and either this count or the reduceMotion check below would fail.
  EXPECT_EQ(changed.count(), 2);
  EXPECT_TRUE(watched.reduceMotion());
  EXPECT_TRUE(watched.isDark());

  fake.set(appearance, colorScheme, QVariant(QStringLiteral("dark")));  // not a number: light
  ASSERT_TRUE(changed.wait(signalTimeoutMs));
  EXPECT_FALSE(watched.isDark());
  fake.set(gnome, enableAnimations, QVariant(true));
  ASSERT_TRUE(changed.wait(signalTimeoutMs));
  EXPECT_FALSE(watched.reduceMotion());
  EXPECT_EQ(changed.count(), 4);
}

TEST_F(PortalAppearanceTest, WithoutAPortalItIsLightWithMotionOn) {
  const PortalAppearance& made = makeLayer();
  EXPECT_FALSE(made.isDark());
  EXPECT_FALSE(made.reduceMotion());
}

TEST_F(PortalAppearanceTest, APortalThatStartsLaterIsFollowed) {
  // Made while nobody owns the portal's name, so its first read finds no values. The later change
  // reaches it only if the subscription does not depend on the portal being there at the start.
  PortalAppearance& watched = makeLayer();
  QSignalSpy changed(&watched, &PortalAppearance::changed);
  FakePortal& fake = startPortal();
  fake.set(appearance, colorScheme, QVariant(1u));
  ASSERT_TRUE(changed.wait(signalTimeoutMs));
  EXPECT_TRUE(watched.isDark());
}

TEST_F(PortalAppearanceTest, AnswersOfAnotherShapeOrFailuresLeaveTheDefaults) {
  FakePortal& fake = startPortal();
  // The stored setting is dark, so a light result shows that the default was kept and not that the
  // portal had nothing to say.
  fake.set(appearance, colorScheme, QVariant(1u), false);
  for (const FakePortal::Answer answer : {FakePortal::Answer::wrongShape, FakePortal::Answer::failure}) {
    fake.setAnswer(answer);
    const PortalAppearance& made = makeLayer();
    EXPECT_FALSE(made.isDark());
    EXPECT_FALSE(made.reduceMotion());
  }
}

TEST_F(PortalAppearanceTest, WithoutABusItIsLightWithMotionOn) {
  const QString name = QStringLiteral("zelmor-appearance-no-bus");
  // Recorded by hand because this test does not go through makeLayer; TearDown then drops the name
  // as usual.
  connections.append(name);
  // The address leads to no socket, so the layer is handed a connection that is not connected and
  // has to cope with it.
  const PortalAppearance made(
      QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/zelmor-no-bus"), name));
  EXPECT_FALSE(made.isDark());
  EXPECT_FALSE(made.reduceMotion());
}

// One combination of overrides with the values expected from it; nullopt is the case where the
// variable gives no override. asksThePortal is false when both values are fixed, as nothing is
// left to read.
struct OverrideCase {
  const char* name;
  std::optional<QByteArray> colorScheme;
  std::optional<QByteArray> reduceMotion;
  bool dark;
  bool reduce;
  bool asksThePortal;
  // Set in the rows that fix the scheme and leave motion to the portal; only those go on to the
  // signal part of the test.
  bool followsMotionOnly = false;
};

class PortalAppearanceOverride : public PortalAppearanceTest,
                                 public ::testing::WithParamInterface<OverrideCase> {};

TEST_P(PortalAppearanceOverride, TheEnvironmentFixesEitherValue) {
  const OverrideCase& c = GetParam();
  // The portal says light with motion reduced.
  FakePortal& fake = startPortal();
  fake.set(appearance, colorScheme, QVariant(2u), false);
  fake.set(appearance, reducedMotion, QVariant(1u), false);
  // Both overrides are in place before makeLayer, since the values are checked as soon as the
  // layer is made. They end with the test body, ahead of TearDown.
  const ScopedEnv scheme("ZELMOR_COLOR_SCHEME", c.colorScheme);
  const ScopedEnv motion("ZELMOR_REDUCE_MOTION", c.reduceMotion);
  PortalAppearance& made = makeLayer();
  EXPECT_EQ(made.isDark(), c.dark);
  EXPECT_EQ(made.reduceMotion(), c.reduce);
  EXPECT_EQ(fake.readCalls(), c.asksThePortal ? 1 : 0);
  if (!c.followsMotionOnly) return;
  // A portal change of a fixed value is not heard; of the other one it is.
  QSignalSpy changed(&made, &PortalAppearance::changed);
  // Scheme 2 to 1 and motion 1 to 0 both differ from what the portal said before, so each would be
  // news to a layer that takes that value from the portal.
  fake.set(appearance, colorScheme, QVariant(1u));
  fake.set(appearance, reducedMotion, QVariant(0u));
  ASSERT_TRUE(changed.wait(signalTimeoutMs));
  EXPECT_EQ(changed.count(), 1);
}

// The value "blue" is no valid override: the portal is asked and its light scheme stands. In the
// row "both", "0" keeps motion on although the portal asks for less, and the portal is not read at
// all.
INSTANTIATE_TEST_SUITE_P(
    Environment, PortalAppearanceOverride,
    ::testing::Values(OverrideCase{"darkScheme", "dark", std::nullopt, true, true, true, true},
                      OverrideCase{"lightScheme", "light", std::nullopt, false, true, true, true},
                      OverrideCase{"unknownScheme", "blue", std::nullopt, false, true, true},
                      OverrideCase{"both", "dark", "0", true, false, false},
                      OverrideCase{"bothLight", "light", "1", false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
