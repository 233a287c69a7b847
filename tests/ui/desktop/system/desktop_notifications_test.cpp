/*
 * Runs the notification client against a fake server on a private bus and checks both directions:
 * what the server receives, and which callback its signals run. The fixture opens a named client
 * connection for each test. A test with a server makes it first, with the capabilities it needs,
 * because the client learns them in start(). Calls and signals cross threads, so results are
 * awaited with waitUntil before they are checked.
 */
#include "ui/desktop/system/desktop_notifications.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include "tests/ui/desktop/system/debug_lines.h"
#include "tests/ui/desktop/system/fake_notification_server.h"
#include "tests/ui/desktop/system/private_bus.h"

namespace {

using zelmor::DesktopNotifications;
using zelmor::testing::FakeNotificationServer;
using zelmor::testing::PrivateBus;

// Runs the event loop until the condition holds or 10 s pass (a real bus answers in far less).
bool waitUntil(const std::function<bool()>& condition) {
  // The condition is tested before the deadline, so one that already holds returns true without
  // running the loop.
  const QDeadlineTimer deadline(10'000);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    // Events for objects on this thread are delivered by its event loop, so a plain sleep would
    // hold them back. Each pass runs for about 5 ms, then looks again.
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

class DesktopNotificationsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(_bus.address().isEmpty());
    _client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(_bus.address(), _name));
    ASSERT_TRUE(_client->isConnected());
  }
  void TearDown() override {
    // The handle goes first: a connection closes only when its last reference is dropped. Closing
    // by name lets the next test open a new connection under the same name.
    _client.reset();
    QDBusConnection::disconnectFromBus(_name);
  }

  PrivateBus _bus;
  const QString _name = QStringLiteral("zelmor-notifications-client");
  std::unique_ptr<QDBusConnection> _client;
};

TEST_F(DesktopNotificationsTest, ShowsAsTheAppAndMapsActionsBackByTheServersId) {
  FakeNotificationServer server(_bus.address(), {QStringLiteral("actions"), QStringLiteral("body")});
  ASSERT_TRUE(server.isServing());
  DesktopNotifications notifications(*_client);
  ASSERT_TRUE(notifications.start());
  EXPECT_TRUE(notifications.hasActions());

  int bodies = 0;
  int buttons = 0;
  int otherBodies = 0;
  notifications.show(
      QStringLiteral("Connection dropped"), QStringLiteral("Amsterdam"), [&] { ++bodies; },
      DesktopNotifications::Button{QStringLiteral("connect"), QStringLiteral("Connect"), [&] { ++buttons; }});
  notifications.show(QStringLiteral("Other"), QStringLiteral("No button"), [&] { ++otherBodies; });
  // Ids are the server's, here 41 and 42, so the client must know both before an action can be
  // mapped back.
  ASSERT_TRUE(waitUntil([&] { return notifications.openCount() == 2; }));
  const auto shown = server.notifications();
  ASSERT_EQ(shown.size(), 2);
  EXPECT_EQ(shown[0].appName, QStringLiteral("Zelmor VPN"));
  EXPECT_EQ(shown[0].summary, QStringLiteral("Connection dropped"));
  EXPECT_EQ(shown[0].body, QStringLiteral("Amsterdam"));
  // The list is flat, key then label: the body click is the key "default" with an empty label,
  // followed by the button's pair.
  EXPECT_EQ(shown[0].actions, (QStringList{QStringLiteral("default"), QString(), QStringLiteral("connect"),
                                           QStringLiteral("Connect")}));
  EXPECT_EQ(shown[1].actions, (QStringList{QStringLiteral("default"), QString()}));

  server.invokeAction(shown[0].id, QStringLiteral("connect"));
  ASSERT_TRUE(waitUntil([&] { return buttons == 1; }));
  server.invokeAction(shown[1].id, QStringLiteral("default"));
  ASSERT_TRUE(waitUntil([&] { return otherBodies == 1; }));
  EXPECT_EQ(bodies, 0) << "each answer reaches its own notification";
  // Unknown ids and keys, and a closed notification, run nothing.
  server.invokeAction(9999, QStringLiteral("default"));
  server.invokeAction(shown[0].id, QStringLiteral("bogus"));
  server.close(shown[0].id);
  ASSERT_TRUE(waitUntil([&] { return notifications.openCount() == 1; }));
  server.invokeAction(shown[0].id, QStringLiteral("default"));
  server.invokeAction(shown[1].id, QStringLiteral("default"));
  // The bus keeps one sender's signals in order, so once this last one has run its callback, the
  // earlier ones were handled too and the counts below show that they ran nothing.
  ASSERT_TRUE(waitUntil([&] { return otherBodies == 2; }));
  EXPECT_EQ(bodies, 0);
  EXPECT_EQ(buttons, 1);
}

TEST_F(DesktopNotificationsTest, WithoutTheActionsCapabilityNoActionsAreOffered) {
  FakeNotificationServer server(_bus.address(), {QStringLiteral("body")});
  ASSERT_TRUE(server.isServing());
  DesktopNotifications notifications(*_client);
  ASSERT_TRUE(notifications.start());
  EXPECT_FALSE(notifications.hasActions());
  notifications.show(
      QStringLiteral("Title"), QStringLiteral("Body"), [] {},
      DesktopNotifications::Button{QStringLiteral("connect"), QStringLiteral("Connect"), [] {}});
  ASSERT_TRUE(waitUntil([&] { return server.notifications().size() == 1; }));
  // The button given to show() is left out along with the default pair.
  EXPECT_TRUE(server.notifications()[0].actions.isEmpty());
}

TEST_F(DesktopNotificationsTest, AMarkupServerGetsTheBodyEscaped) {
  FakeNotificationServer server(_bus.address(), {QStringLiteral("actions"), QStringLiteral("body-markup")});
  DesktopNotifications notifications(*_client);
  ASSERT_TRUE(notifications.start());
  notifications.show(QStringLiteral("<b>Title</b>"), QStringLiteral("<a href=\"x\">Rome</a> & co"), [] {});
  ASSERT_TRUE(waitUntil([&] { return server.notifications().size() == 1; }));
  // Each special character becomes one entity; escaping the ampersand last would spoil the
  // entities already written.
  EXPECT_EQ(server.notifications()[0].body,
            QStringLiteral("&lt;a href=&quot;x&quot;&gt;Rome&lt;/a&gt; &amp; co"));
  EXPECT_EQ(server.notifications()[0].summary, QStringLiteral("<b>Title</b>")) << "the summary is plain text";
}

TEST_F(DesktopNotificationsTest, WithNoServerNotificationsAreOffWithOneLogLine) {
  zelmor::testing::DebugLines debug;
  // The caught lines are static and outlive each DebugLines, so earlier ones would spoil the
  // count.
  debug.lines().clear();
  DesktopNotifications notifications(*_client);
  EXPECT_FALSE(notifications.start());
  EXPECT_FALSE(notifications.isOn());
  notifications.show(QStringLiteral("Title"), QStringLiteral("Body"), [] {});
  EXPECT_EQ(notifications.openCount(), 0);
  EXPECT_EQ(debug.lines().filter(QStringLiteral("[Notifications]")).size(), 1)
      << debug.lines().join(u'\n').toStdString();
}

}  // namespace
