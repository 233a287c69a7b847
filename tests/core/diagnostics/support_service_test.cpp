/*
 * Fixes what a support ticket looks like and when it may leave the device. Reasons, address check,
 * ids and texts are compared with literal values and need no network. The sending tests script a
 * fake HTTP client by base address, run the task to its end with finish() and then read back what
 * the client recorded. Sending depends on a stored privacy answer, so a test has to set that
 * preference as well as the scripted answers before it calls send().
 */
#include "core/diagnostics/support_service.h"

#include <QRegularExpression>
#include <QSet>

#include "core/diagnostics/support_reason.h"
#include "l10n/strings.h"
#include "tests/core/config/api_fixture.h"

namespace {

using zelmor::Preferences;
using zelmor::SupportReason;
using zelmor::SupportService;
using zelmor::SupportTicket;
using zelmor::testing::FakeHttpClient;
using Json = nlohmann::ordered_json;

TEST(SupportReasonTest, SixReasonsInOrderWithTheirWireNamesAndKeys) {
  struct Row {
    SupportReason reason;
    const char* wire;
    const char* title;
    const char* tip;  // null: none
  };
  const Row rows[] = {
      {SupportReason::wontConnect, "wont_connect", "Support.reason.wontConnect", "Support.tip.wontConnect"},
      {SupportReason::slow, "slow", "Support.reason.slow", "Support.tip.slow"},
      {SupportReason::siteBlocked, "site_blocked", "Support.reason.siteBlocked", "Support.tip.siteBlocked"},
      {SupportReason::subscription, "subscription", "Support.reason.subscription",
       "Support.tip.subscription"},
      {SupportReason::idea, "idea", "Support.reason.idea", nullptr},
      {SupportReason::other, "other", "Support.reason.other", nullptr},
  };
  // Compared first, and fatally, because the loop uses one index for both arrays.
  ASSERT_EQ(std::size(rows), zelmor::allSupportReasons.size());
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.wire);
    EXPECT_EQ(zelmor::allSupportReasons[i], row.reason);
    EXPECT_EQ(zelmor::supportReasonWire(row.reason), QLatin1String(row.wire));
    // The way back from the wire name must give the same reason, so the two mappings cannot drift
    // apart.
    EXPECT_EQ(zelmor::supportReasonFromWire(QLatin1String(row.wire)), row.reason);
    EXPECT_EQ(zelmor::supportReasonTitleKey(row.reason), QLatin1String(row.title));
    // A reason without a tip has to give no value at all, which differs from an empty text.
    EXPECT_EQ(zelmor::supportReasonTipKey(row.reason),
              row.tip ? std::optional<QString>(QLatin1String(row.tip)) : std::nullopt);
  }
  // Matching is exact: the enumerator's spelling, another case and a trailing space are all
  // refused.
  for (const char* unknown : {"", "wontConnect", "SLOW", "other "})
    EXPECT_FALSE(zelmor::supportReasonFromWire(QLatin1String(unknown))) << unknown;
  EXPECT_FALSE(zelmor::supportReasonTip(SupportReason::idea));
}

TEST(SupportServiceTest, EmailCheck) {
  struct Case {
    const char* text;
    bool valid;
  };
  // The table fixes the edges of a loose check. Space around the address is ignored, but space
  // inside it is refused. The domain needs a dot and may begin with one but not end with one. A
  // doubled @ passes, while a second @ with text between the two does not.
  const Case cases[] = {
      {"  user@example.com \t", true},
      {"user@example", false},
      {"user@example.", false},
      {"user@@example.com", true},
      {"us er@example.com", false},
      {"@example.com", false},
      {"user@a.b@c.d", false},
      {"", false},
      {"user@", false},
      {"user@.com", true},
      {"a@b.c.d", true},
      {"a@b.c d", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SupportService::isEmailValid(QString::fromUtf8(c.text)), c.valid) << c.text;
}

TEST(SupportServiceTest, TicketIdsAreRandomUpperCaseVersion4Uuids) {
  // The 4 that opens the third group is the UUID's version; 8, 9, A or B at the start of the
  // fourth is its variant.
  const QRegularExpression form(
      QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
  QSet<QString> seen;
  for (int i = 0; i < 50; ++i) {
    const QString id = SupportService::newTicketId();
    EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
    seen.insert(id);
  }
  // A set drops duplicates, so 50 members mean that no id came twice.
  EXPECT_EQ(seen.size(), 50);
}

TEST(SupportTicketTest, JsonSubjectAndBody) {
  SupportTicket ticket{QStringLiteral("0123ABCD-1111-4222-8333-444455556666"),
                       zelmor::supportReasonWire(SupportReason::siteBlocked),
                       QStringLiteral("Line one\nline \"two\""),
                       QStringLiteral("a@b.de"),
                       QStringLiteral("de"),
                       {}};
  // Comparing the dumped text fixes the order of the keys too, and shows that empty diagnostics
  // are sent as an empty string instead of being left out.
  EXPECT_EQ(
      ticket.toJson().dump(),
      R"({"id":"0123ABCD-1111-4222-8333-444455556666","reason":"site_blocked","message":"Line one\nline \"two\"",)"
      R"("email":"a@b.de","language":"de","diagnostics":""})");
  // The subject carries only the first 8 characters of the id; the body has it in full.
  EXPECT_EQ(ticket.subject(), QStringLiteral("Zelmor \u00B7 site_blocked \u00B7 0123ABCD"));
  // Without diagnostics the separator goes as well, and the ticket's id follows the message
  // directly.
  EXPECT_EQ(ticket.body(),
            QStringLiteral("Line one\nline \"two\"\n\nTicket: 0123ABCD-1111-4222-8333-444455556666"));
  ticket.diagnostics = QStringLiteral("App: 2.5 (250)");
  EXPECT_EQ(ticket.body(), QStringLiteral("Line one\nline \"two\"\n\n---\nApp: 2.5 (250)\n\nTicket: "
                                          "0123ABCD-1111-4222-8333-444455556666"));
  // An id shorter than 8 characters is used whole.
  ticket.id = QStringLiteral("abc");
  EXPECT_EQ(ticket.subject(), QStringLiteral("Zelmor \u00B7 site_blocked \u00B7 abc"));
}

TEST(SupportServiceTest, DiagnosticsText) {
  SupportService::Facts facts;
  facts.version = QStringLiteral("2.5");
  facts.build = QStringLiteral("250");
  facts.device = QStringLiteral("Windows 12");
  facts.language = QStringLiteral("de");
  facts.tunnelState = QStringLiteral("connected");
  facts.mode = QStringLiteral("auto");
  // Facts that are not set still show, as "?" for the region and "none" for rules and server. The
  // device id is the exception: its line is left out.
  EXPECT_EQ(SupportService::diagnostics(facts),
            QStringLiteral("App: 2.5 (250)\nDevice: Windows 12\nLanguage: de, region ?\nRegion rules: none\n"
                           "VPN: connected\nServer: none\nMode: auto, Double VPN off"));

  facts.country = QStringLiteral("RU");
  facts.regionRules = QStringLiteral("RU");
  facts.server = QStringLiteral("Frankfurt");
  // Switched on without an entry server, the double hop reads "auto"; once the entry is named
  // below, it reads "on via" with that name.
  facts.doubleHop = true;
  facts.deviceId = QStringLiteral("dev-1");
  facts.extra = QStringLiteral("note");
  EXPECT_EQ(SupportService::diagnostics(facts),
            QStringLiteral(
                "App: 2.5 (250)\nDevice: Windows 12\nLanguage: de, region RU\nRegion rules: RU\n"
                "VPN: connected\nServer: Frankfurt\nMode: auto, Double VPN auto\nDevice ID: dev-1\nnote"));
  facts.doubleHopEntry = QStringLiteral("Amsterdam");
  // A null text counts like an id that was never set, so its line disappears again.
  facts.deviceId = QString();
  facts.extra.reset();
  EXPECT_TRUE(
      SupportService::diagnostics(facts).endsWith(QStringLiteral("Mode: auto, Double VPN on via Amsterdam")));
  // Six line breaks make seven lines, from "App" to "Mode", with nothing left of the device id or
  // the extra note.
  EXPECT_EQ(SupportService::diagnostics(facts).count(QLatin1Char('\n')), 6);
}

class SupportSendTest : public zelmor::testing::ConfigApiFixture {
protected:
  // Each call makes a new id, so a test that compares what was sent has to keep its ticket.
  SupportTicket ticket() const {
    return {SupportService::newTicketId(), QStringLiteral("slow"), QStringLiteral("it is slow"),
            QStringLiteral("a@b.de"),      QStringLiteral("en"),   {}};
  }
};

TEST_F(SupportSendTest, NothingIsSentBeforeThePrivacyQuestionIsAnswered) {
  // An accepting answer stands ready, so only the privacy check can be what stops the ticket.
  _http->script(firstBase, {FakeHttpClient::answer(201, "{}")});
  EXPECT_FALSE(finish(SupportService::send(ticket())));
  // An explicit "false" has to block just as a missing answer does.
  Preferences::setBool(QStringLiteral("privacyAnswered"), false);
  EXPECT_FALSE(finish(SupportService::send(ticket())));
  EXPECT_TRUE(_http->sent().empty());
}

TEST_F(SupportSendTest, PostsTheTicketAndNeedsA2xx) {
  Preferences::setBool(QStringLiteral("privacyAnswered"), true);
  SupportService::saveEmail(QStringLiteral("a@b.de"));
  EXPECT_EQ(SupportService::savedEmail(), QStringLiteral("a@b.de"));

  _http->script(firstBase, {FakeHttpClient::answer(201, "{}")});
  const SupportTicket sent = ticket();
  EXPECT_TRUE(finish(SupportService::send(sent)));
  ASSERT_EQ(_http->sent().size(), 1u);
  EXPECT_EQ(_http->sent()[0].request.url, firstBase + QStringLiteral("/support"));
  // Both sides are compared as parsed JSON, so spacing in the request's body would not matter.
  EXPECT_EQ(Json::parse(_http->sent()[0].request.body.toStdString()), sent.toJson());

  // 404 and 5xx move on to the next base; no base accepting it is a false.
  _http->script(firstBase, {FakeHttpClient::answer(404)});
  for (const char* base : {"http://127.0.0.2:47080", "http://127.0.0.3:47080", "http://127.0.0.4:47080",
                           "http://127.0.0.5:47080"})
    _http->script(QLatin1String(base), {FakeHttpClient::answer(503)});
  // All five bases have refused by now: the first with 404 and the other four with 503.
  EXPECT_FALSE(finish(SupportService::send(ticket())));
  // Any other refusal stops at once.
  _http->script(firstBase, {FakeHttpClient::answer(400, R"({"error":"email"})")});
  // The client's record keeps growing through the test, so the count is taken just before the
  // call.
  const std::size_t before = _http->sent().size();
  EXPECT_FALSE(finish(SupportService::send(ticket())));
  // Exactly one more request: after a 400 the other bases are not asked, since the ticket itself
  // was refused.
  EXPECT_EQ(_http->sent().size(), before + 1);
}

TEST_F(SupportSendTest, ReasonTitlesAreLocalised) {
  // Wraps the load in a task with a value for finish(). The lambda captures nothing, so its
  // coroutine does not depend on the closure's lifetime.
  finish([]() -> QCoro::Task<bool> {
    co_await zelmor::Strings::load(QStringLiteral("en"));
    co_return true;
  }());
  EXPECT_EQ(zelmor::supportReasonTitle(SupportReason::idea),
            zelmor::Strings::text(QStringLiteral("Support.reason.idea")));
  // The check above would also hold if both sides gave back the bare key, so this one makes sure
  // that a real text was found.
  EXPECT_NE(zelmor::supportReasonTitle(SupportReason::idea), QStringLiteral("Support.reason.idea"));
  EXPECT_TRUE(zelmor::supportReasonTip(SupportReason::slow));
}

}  // namespace
