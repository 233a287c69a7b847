/*
 * Drives the support page as a user would, by filling the fields, pressing Ctrl+Enter and clicking
 * tiles, then checks what was posted and what the page shows afterwards. The page is built at the
 * first call of page(), so a test can store preferences or script answers before that. Requests
 * end in the fake HTTP client, from which tickets() reads the JSON back. Sending is asynchronous:
 * settle() lets a key press take effect and runUntil() waits for the answer.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "core/diagnostics/support_service.h"
#include "l10n/l10n.h"
#include "tests/core/vpn/connection_fixture.h"
#include "ui/desktop/desktop_scope.h"
#include "ui/desktop/desktop_services.h"
#include "ui/desktop/export_logs.h"
#include "ui/desktop/kit/d_button.h"
#include "ui/desktop/kit/d_switch.h"
#include "ui/desktop/kit/wrapped_text.h"
#include "ui/desktop/live_traffic.h"
#include "ui/desktop/support/reason_tile.h"
#include "ui/desktop/support/support_field.h"
#include "ui/desktop/support_page.h"
#include "ui/desktop/system/desktop_window.h"

namespace zelmor::testing {
namespace {

using namespace std::chrono_literals;

class SupportPageTest : public ConnectionFixture {
protected:
  void TearDown() override {
    // The root goes first and takes the page with it, since the widgets under it were given the
    // services and the traffic meter. Those two follow in the reverse order of their creation.
    _root.reset();
    _services.reset();
    // Null when a test never called page().
    if (_traffic) _traffic->dispose();
    _traffic.reset();
    ConnectionFixture::TearDown();
  }

  // Builds the window at the first call and returns the same page from then on, so typed text,
  // reason and ticket id last for the whole test.
  SupportPage& page() {
    if (!_root) {
      _traffic = std::make_unique<LiveTraffic>(controller());
      _root = std::make_unique<QWidget>();
      _root->resize(1200, 780);
      _services = std::make_unique<DesktopServices>(controller(), DesktopWindow::instance());
      new DesktopScope(_root.get(), controller(), _services.get(), *_traffic);
      // The root is the page's parent and deletes it; `_page` only borrows the pointer.
      _page = new SupportPage(_root.get());
      _page->resize(1200, 700);
      _root->show();
      _root->activateWindow();
      // A widget has the keyboard focus only in the active window, and one test checks which field
      // holds it.
      EXPECT_TRUE(QTest::qWaitForWindowActive(_root.get()));
    }
    return *_page;
  }

  // Replaces both fields completely, so a table row keeps nothing from the row before.
  void type(const QString& message, const QString& email) {
    page().messageField()->setText(message);
    page().emailField()->setText(email);
  }
  // Presses the key in the message editor, wherever the focus is. Qt has separate codes for the
  // two keys, Key_Return on the main block and Key_Enter on the keypad, so the keypad modifier
  // selects the matching one.
  void ctrlEnter(Qt::KeyboardModifiers extra = {}) {
    QTest::keyClick(page().messageField()->editor(),
                    extra & Qt::KeypadModifier ? Qt::Key_Enter : Qt::Key_Return, Qt::ControlModifier | extra);
  }
  // The bodies of the requests sent to the support address, in the order of sending. The client is
  // shared with the rest of the fixture, so other requests are filtered out by their URL.
  std::vector<Json> tickets() const {
    std::vector<Json> sent;
    for (const auto& request : _http->sent())
      if (request.request.url.endsWith(QStringLiteral("/support")))
        sent.push_back(Json::parse(request.request.body.toStdString()));
    return sent;
  }
  bool sendEnabled() { return page().sendButton()->isEnabled(); }

  std::unique_ptr<LiveTraffic> _traffic;
  std::unique_ptr<DesktopServices> _services;
  std::unique_ptr<QWidget> _root;
  SupportPage* _page = nullptr;
};

TEST_F(SupportPageTest, SendingNeedsAMessageAndAValidAddressAndCtrlEnterFollowsTheButton) {
  _http->script(firstBase, {FakeHttpClient::answer(201, "{}")});
  // Each refused row breaks one rule. Blank text is no message, and the address needs an @, a dot
  // in the domain with something after it, and no space inside. Spaces around the address do no
  // harm, as the last row shows.
  const struct {
    const char* message;
    const char* email;
    bool canSend;
  } rows[] = {
      {"", "bar@example.org", false},
      {"   \n ", "bar@example.org", false},
      {"Hello", "", false},
      {"Hello", "bar@example", false},
      {"Hello", "bar @example.org", false},
      {"Hello", "bar@example.", false},
      {"Hello", "bar.example.org", false},
      {"Hello", "bar@example.org", true},
      {"Hello", "  bar@example.org  ", true},
  };
  for (const auto& row : rows) {
    type(QString::fromUtf8(row.message), QString::fromUtf8(row.email));
    EXPECT_EQ(page().canSend(), row.canSend) << row.message << " / " << row.email;
    EXPECT_EQ(sendEnabled(), row.canSend) << row.message << " / " << row.email;
    // A complete row is not sent, because the check at the end expects no ticket at all.
    if (!row.canSend) {
      ctrlEnter();
      settle();
    }
  }
  EXPECT_TRUE(tickets().empty()) << "Ctrl+Enter sends nothing while the ticket is incomplete";
}

TEST_F(SupportPageTest, ATicketOnItsWayBlocksASecondAndSuccessClearsOnlyTheMessage) {
  Preferences::setText(QStringLiteral("support.email"), QStringLiteral("  bar@example.org "));
  // The answer takes 500 ms, which leaves time to look at the page while the ticket is on its way.
  _http->script(firstBase, {FakeHttpClient::answer(201, "{}", 500ms)});
  page();
  EXPECT_EQ(page().emailField()->text(), QStringLiteral("  bar@example.org "))
      << "the saved address prefills";
  page().messageField()->setText(QStringLiteral("  Hello from the bar  "));

  ctrlEnter(Qt::KeypadModifier);
  settle();
  EXPECT_FALSE(page().isSending()) << "the keypad's Enter is not bound";

  ctrlEnter();
  settle();
  EXPECT_TRUE(page().isSending());
  EXPECT_FALSE(sendEnabled());
  EXPECT_EQ(page().sendButton()->options().label, L10n::supportSending());
  // Pressed again while the first ticket is on its way; the count of one below shows that it was
  // ignored.
  ctrlEnter();
  ASSERT_TRUE(runUntil([&] { return !page().isSending(); }));

  const auto sent = tickets();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["id"], page().ticketId().toStdString());
  // No tile was clicked, so this is the reason the page starts with.
  EXPECT_EQ(sent[0]["reason"], "wont_connect");
  // Message and address were typed with spaces around them and are sent trimmed.
  EXPECT_EQ(sent[0]["message"], "Hello from the bar");
  EXPECT_EQ(sent[0]["email"], "bar@example.org");
  const QString diagnostics = QString::fromStdString(sent[0]["diagnostics"].get<std::string>());
  EXPECT_TRUE(diagnostics.startsWith(QStringLiteral("App: "))) << diagnostics.toStdString();
  EXPECT_TRUE(diagnostics.contains(QStringLiteral("VPN: disconnected")));
  EXPECT_FALSE(diagnostics.contains(QStringLiteral("Windows")));
  // The trimmed address has replaced the stored one, which still had its spaces.
  EXPECT_EQ(Preferences::textValue(QStringLiteral("support.email")), QStringLiteral("bar@example.org"));

  EXPECT_EQ(page().messageField()->text(), QString());
  EXPECT_EQ(page().status(), L10n::supportSentSubtitle(QStringLiteral("bar@example.org")));
  page().messageField()->setText(QStringLiteral("More"));
  EXPECT_FALSE(page().status()) << "typing removes the success line";

  // Only the message was cleared, so the new text and the address still in its field are enough
  // for a second ticket.
  QTest::mouseClick(page().findChildren<ReasonTile*>().at(1), Qt::LeftButton);
  ctrlEnter();
  ASSERT_TRUE(runUntil([&] { return !page().isSending(); }));
  ASSERT_EQ(tickets().size(), 2u);
  EXPECT_EQ(tickets()[1]["id"], sent[0]["id"]) << "one id per visit";
  EXPECT_EQ(tickets()[1]["reason"], "slow");
}

TEST_F(SupportPageTest, AFailedSendKeepsTheMessageAndDiagnosticsOffSendsNone) {
  _http->script(firstBase, {FakeHttpClient::answer(400, R"({"error":"x"})")});
  type(QStringLiteral("Hello"), QStringLiteral("bar@example.org"));
  // The switch starts on, as the ticket of the test before carried diagnostics without a click, so
  // one click turns it off.
  QTest::mouseClick(page().findChild<DSwitch*>(), Qt::LeftButton);
  ctrlEnter();
  ASSERT_TRUE(runUntil([&] { return !page().isSending(); }));
  ASSERT_EQ(tickets().size(), 1u);
  // The field stays in the ticket with an empty text; it is not left out.
  EXPECT_EQ(tickets()[0]["diagnostics"], "");
  EXPECT_EQ(page().status(), L10n::supportFailed());
  EXPECT_EQ(page().messageField()->text(), QStringLiteral("Hello"));
  EXPECT_TRUE(sendEnabled()) << "ready for another try";
  EXPECT_FALSE(page().diagnosticsText().isEmpty()) << "what would be sent is still shown";
}

TEST_F(SupportPageTest, OnlyReasonsWithATipShowTheTipCardAndALanguageChangeKeepsWhatWasTyped) {
  // Looks for the tip by its text, comparing each wrapped text on the page with the tip of each
  // reason, so the test needs no access to the card itself. Reasons without a tip are passed over.
  const auto tipShown = [&] {
    for (const WrappedText* text : page().findChildren<WrappedText*>())
      for (SupportReason reason : SupportPage::reasons())
        if (const auto tip = supportReasonTip(reason); tip && text->text() == *tip) return true;
    return false;
  };
  EXPECT_TRUE(tipShown());
  // These pointers are used across several clicks, so choosing a reason must keep the tile objects
  // alive. After the language change the tiles are looked up anew.
  const auto tiles = page().findChildren<ReasonTile*>();
  ASSERT_EQ(tiles.size(), 5);
  for (int index : {3, 4}) {
    QTest::mouseClick(tiles.at(index), Qt::LeftButton);
    EXPECT_FALSE(tipShown()) << index;
  }
  QTest::mouseClick(tiles.at(2), Qt::LeftButton);
  EXPECT_TRUE(tipShown());
  EXPECT_EQ(page().reason(), SupportReason::siteBlocked);

  type(QStringLiteral("Typed"), QStringLiteral("bar@example.org"));
  // The focus is put on the second field, so the check below cannot pass merely because the first
  // field got it by default.
  page().emailField()->setFocus();
  const QString id = page().ticketId();
  // Sent straight to the page, with no translation changed, so what is tested is the page's own
  // handling of the event.
  QEvent change(QEvent::LanguageChange);
  QCoreApplication::sendEvent(&page(), &change);
  EXPECT_EQ(page().messageField()->text(), QStringLiteral("Typed"));
  EXPECT_EQ(page().emailField()->text(), QStringLiteral("bar@example.org"));
  EXPECT_EQ(page().reason(), SupportReason::siteBlocked);
  EXPECT_TRUE(page().findChildren<ReasonTile*>().at(2)->isSelected());
  EXPECT_EQ(page().ticketId(), id);
  EXPECT_TRUE(page().emailField()->editor()->hasFocus());
  EXPECT_NE(page().findChild<ExportLogsButton*>(), nullptr) << "the logs row";
}

}  // namespace
}  // namespace zelmor::testing
