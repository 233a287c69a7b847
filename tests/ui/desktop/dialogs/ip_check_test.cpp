/*
 * Checks which address, place and provider the IP check shows, that it keeps the facts from its
 * opening, and how its again button renews them. While connected an answer goes to LiveExit, while
 * disconnected to the home info in Region, and the rows then show it. An answer that arrives after
 * a run has started, or one without a usable address, changes neither. Tests script the HTTP
 * answer before the click that sends the request and then run virtual time until isChecking turns
 * false.
 */
#include "ui/desktop/dialogs/ip_check.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "tests/ui/desktop/dialogs/dialogs_fixture.h"
#include "ui/desktop/dialogs/copy_row.h"
#include "ui/desktop/dialogs/verdict_box.h"
#include "ui/desktop/dialogs/window_message.h"
#include "ui/desktop/kit/d_button.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/widgets/country_name.h"

namespace zelmor::testing {
namespace {

using namespace std::chrono_literals;

class IpCheckTest : public DialogsFixture {
protected:
  // The tests leave their dialog open. Escape ends its task while the window and the controller
  // still exist, before the base takes the window away.
  void TearDown() override {
    if (overlay()) press(Qt::Key_Escape);
    DialogsFixture::TearDown();
  }

  IpCheck* show() {
    _shown = std::make_unique<TaskProbe<>>(showIpCheck(_root, controller()));
    return open<IpCheck>();
  }
  // The value line of a copy row, as shown.
  QString shown(const char* row) const {
    return open<IpCheck>()
        ->findChild<CopyRow*>(QLatin1String(row))
        ->findChild<StyledText*>(QStringLiteral("value"))
        ->text();
  }
  DButton* again() const { return open<IpCheck>()->findChild<DButton*>(QStringLiteral("again")); }

  std::unique_ptr<TaskProbe<>> _shown;
};

TEST_F(IpCheckTest, ConnectedBeforeTheLookupShowsTheEllipsisTheServersPlaceAndTheMaker) {
  Region::setHomeInfo(info("198.51.100.4"));
  connectToEnd();
  IpCheck* check = show();
  const ServerPtr berlin = byHost(QStringLiteral("de-1"));
  EXPECT_TRUE(check->facts().protectedNow);
  // The exit address is not known before a lookup, so an ellipsis stands for it, while the
  // location already comes from the connected server.
  EXPECT_EQ(shown("address"), QStringLiteral("…"));
  EXPECT_EQ(shown("location"), QStringLiteral("Berlin, ") + countryName(berlin->country));
  EXPECT_EQ(shown("provider"), QStringLiteral("Zelmor"));
  // The struck address is the device's own one, taken from the home info set before connecting.
  EXPECT_EQ(check->findChild<VerdictBox*>()->struck(), QStringLiteral("198.51.100.4"));
}

TEST_F(IpCheckTest, NotConnectedBeforeAnySyncShowsDashesAndNoStruckLine) {
  IpCheck* check = show();
  EXPECT_FALSE(check->facts().protectedNow);
  EXPECT_EQ(shown("address"), QStringLiteral("—"));
  EXPECT_EQ(shown("location"), QStringLiteral("—"));
  EXPECT_EQ(shown("provider"), QStringLiteral("—"));
  // Without home info there is no address to strike, so the optional is empty.
  EXPECT_FALSE(check->findChild<VerdictBox*>()->struck());
}

TEST_F(IpCheckTest, ItIsASnapshotThatDoesNotFollowTheConnection) {
  Region::setHomeInfo(
      info("198.51.100.4", QStringLiteral("Leipzig"), QStringLiteral("Germany"), QStringLiteral("Home ISP")));
  IpCheck* check = show();
  EXPECT_EQ(shown("address"), QStringLiteral("198.51.100.4"));
  EXPECT_EQ(shown("location"), QStringLiteral("Leipzig, Germany"));
  EXPECT_EQ(shown("provider"), QStringLiteral("Home ISP"));
  // Connecting under the open dialog alters neither its facts nor its rows; only the again button
  // would renew them.
  connectToEnd();
  EXPECT_FALSE(check->facts().protectedNow);
  EXPECT_EQ(shown("address"), QStringLiteral("198.51.100.4"));
}

TEST_F(IpCheckTest, CopyPutsTheAddressOnTheClipboardAndSaysSoInTheWindow) {
  Region::setHomeInfo(info("198.51.100.4"));
  show();
  click(open<IpCheck>()
            ->findChild<CopyRow*>(QStringLiteral("address"))
            ->findChild<QWidget*>(QStringLiteral("copy")));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("198.51.100.4"));
  auto* message = _window->findChild<WindowMessage*>();
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text(), L10n::supportCopy());
  EXPECT_FALSE(message->isAncestorOf(open<IpCheck>()));
  advance(WindowMessage::shownFor);
  // The message deletes itself by a deferred delete, which has to be delivered by hand here before
  // the lookup can find nothing.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(_window->findChild<WindowMessage*>(), nullptr);
}

TEST_F(IpCheckTest, AgainWhileConnectedTakesTheAnswerAsTheExitAndShowsIt) {
  connectToEnd();
  IpCheck* check = show();
  ASSERT_EQ(shown("address"), QStringLiteral("…"));
  // The answer takes two seconds, which keeps the check in flight long enough to see isChecking
  // and the disabled button.
  _http->script(
      firstBase,
      {FakeHttpClient::answer(
          200, R"({"ip":"203.0.113.9","city":"Frankfurt","country":"Germany","isp":"Exit Net"})", 2s)});
  click(again());
  EXPECT_TRUE(check->isChecking());
  EXPECT_FALSE(again()->isEnabled());
  ASSERT_TRUE(runUntil([&] { return !check->isChecking(); }));
  EXPECT_EQ(LiveExit::info()->ip, QStringLiteral("203.0.113.9"));
  EXPECT_EQ(shown("address"), QStringLiteral("203.0.113.9"));
  EXPECT_EQ(shown("location"), QStringLiteral("Frankfurt, Germany"));
  EXPECT_EQ(shown("provider"), QStringLiteral("Exit Net"));
  EXPECT_TRUE(again()->isEnabled());
}

TEST_F(IpCheckTest, AgainWhileDisconnectedTakesTheAnswerAsTheDevicesOwnConnection) {
  IpCheck* check = show();
  _http->script(firstBase, {FakeHttpClient::answer(200, R"({"ip":"198.51.100.7","isp":"Home ISP"})")});
  click(again());
  ASSERT_TRUE(runUntil([&] { return !check->isChecking(); }));
  EXPECT_EQ(Region::homeInfo()->ip, QStringLiteral("198.51.100.7"));
  // A lookup made without a connection leaves the exit empty, since its answer describes the home
  // connection.
  EXPECT_FALSE(LiveExit::info());
  EXPECT_EQ(shown("address"), QStringLiteral("198.51.100.7"));
  EXPECT_EQ(shown("provider"), QStringLiteral("Home ISP"));
}

TEST_F(IpCheckTest, AnAnswerAfterARunStartedOrNoUsableAnswerKeepsTheOldValues) {
  Region::setHomeInfo(info("198.51.100.4"));
  IpCheck* check = show();
  // The answer needs five seconds, so the run below starts while the request is still under way.
  _http->script(firstBase, {FakeHttpClient::answer(200, R"({"ip":"198.51.100.8"})", 5s)});
  click(again());
  TaskProbe<> run(controller().connect());
  ASSERT_TRUE(runUntil([&] { return !check->isChecking() && run.done(); }));
  // The late answer is dropped for both targets: the home address stays and no exit is recorded.
  EXPECT_EQ(Region::homeInfo()->ip, QStringLiteral("198.51.100.4"));
  EXPECT_FALSE(LiveExit::info());

  // Disconnected again, so a usable answer would now replace the home info; that it stays is due
  // to the replies themselves.
  TaskProbe<> stop(controller().disconnect());
  ASSERT_TRUE(runUntil([&] { return stop.done(); }));
  // Two ways to have no usable answer: an HTTP error, and a success whose address is a number
  // instead of a string.
  for (const FakeHttpClient::Reply& reply :
       {FakeHttpClient::answer(500), FakeHttpClient::answer(200, R"({"ip":7})")}) {
    _http->script(firstBase, {reply});
    click(again());
    ASSERT_TRUE(runUntil([&] { return !check->isChecking(); }));
    EXPECT_EQ(Region::homeInfo()->ip, QStringLiteral("198.51.100.4"));
    EXPECT_EQ(shown("address"), QStringLiteral("198.51.100.4"));
  }
}

TEST_F(IpCheckTest, AgainIsDisabledWhileARunIsBusy) {
  IpCheck* check = show();
  TaskProbe<> run(controller().connect());
  // Gives the run a turn to become busy before the button is looked at.
  settle();
  ASSERT_TRUE(controller().busy());
  EXPECT_FALSE(again()->isEnabled());
  // Called directly, past the disabled button, to show that the method itself refuses while a run
  // is busy.
  check->checkAgain();
  EXPECT_FALSE(check->isChecking());
  ASSERT_TRUE(runUntil([&] { return run.done(); }));
  // The button follows the controller while the dialog is open, unlike the facts it shows.
  EXPECT_TRUE(again()->isEnabled());
}

}  // namespace
}  // namespace zelmor::testing
