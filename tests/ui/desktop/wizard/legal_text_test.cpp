/*
 * Tests LegalText from its parser up to clicks inside the consent card. The text is first cut into
 * plain and link pieces, then turned into markup where a link is known only by the index of its
 * piece, and that index is what linkAt reports for a point. The widget tests use it to find the
 * links on screen, click them through the wizard and compare the addresses that were opened.
 * Clicks beside a link have to reach the card and tick it.
 */
#include "ui/desktop/wizard/legal_text.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMouseEvent>

#include "tests/ui/desktop/wizard/wizard_fixture.h"
#include "ui/desktop/wizard/check_card.h"
#include "ui/desktop/wizard/consent_step.h"

namespace zelmor::testing {
namespace {

using Piece = LegalText::Piece;

// A piece without a target is plain text; the empty optional is what sets it apart from a link.
Piece plain(const char* text) {
  return {QString::fromUtf8(text), std::nullopt};
}
Piece link(const char* label, const char* target) {
  return {QString::fromUtf8(label), QString::fromUtf8(target)};
}

struct PiecesRow {
  const char* text;
  QList<Piece> pieces;
};

// Text that does not form a complete [label](target) stays plain, as one run. A target ends at the
// first closing bracket, so "[a](b (c)) d" gives the target "b (c" and leaves ") d" as text. Tags
// and "&" pass through unchanged here; escaping belongs to the markup.
TEST(LegalTextPieces, CutsTheTextIntoPlainRunsAndLinks) {
  const PiecesRow rows[] = {
      {"", {}},
      {"No links at all", {plain("No links at all")}},
      {"I accept the [Terms of Use](zelmor://terms) and the [Privacy Policy](zelmor://privacy)",
       {plain("I accept the "), link("Terms of Use", "zelmor://terms"), plain(" and the "),
        link("Privacy Policy", "zelmor://privacy")}},
      {"[a](b)[c](d)", {link("a", "b"), link("c", "d")}},
      {"[half](open and [] ]", {plain("[half](open and [] ]")}},
      {"[a](b (c)) d", {link("a", "b (c"), plain(") d")}},
      {"<b>[R&D](x)</b>", {plain("<b>"), link("R&D", "x"), plain("</b>")}},
  };
  for (const PiecesRow& row : rows)
    EXPECT_EQ(LegalText::pieces(QString::fromUtf8(row.text)), row.pieces) << row.text;
}

TEST(LegalTextPieces, EveryPieceIsShownAsTextAndNoTargetReachesTheMarkup) {
  // Cut into five pieces: the img text, the link labelled Terms, " & ", the link x, and the ")"
  // left over after the first closing bracket. The links are pieces 1 and 3, hence #1 and #3
  // below, and the two hostile targets stay out of the markup.
  const QString markup = LegalText::markup(LegalText::pieces(
      QStringLiteral("<img src=x>[<i>Terms</i>](\" onclick=\"evil) & [x](javascript:alert(1))")));
  EXPECT_TRUE(markup.contains(QStringLiteral("&lt;img src=x&gt;")));
  EXPECT_TRUE(markup.contains(QStringLiteral("&lt;i&gt;Terms&lt;/i&gt;")));
  EXPECT_TRUE(markup.contains(QStringLiteral(" &amp; ")));
  EXPECT_FALSE(markup.contains(QStringLiteral("<img")));
  EXPECT_FALSE(markup.contains(QStringLiteral("onclick")));
  EXPECT_FALSE(markup.contains(QStringLiteral("javascript")));
  EXPECT_TRUE(markup.contains(QStringLiteral("href=\"#1\"")));
  EXPECT_TRUE(markup.contains(QStringLiteral("href=\"#3\"")));
}

// The consent's terms card in the wizard, clicked where its legal line shows a link or text.
class LegalTextTest : public WizardFixture {
protected:
  // Valid only on the consent step: with another step shown the cast gives null, and the call
  // through it must not be made.
  LegalText* legal() const { return qobject_cast<ConsentStep*>(_wizard->stepView())->legalText(); }
  CheckCard* card() const { return qobject_cast<ConsentStep*>(_wizard->stepView())->termsCard(); }

  // A point over the link of piece `index`; none when no point shows it.
  std::optional<QPoint> pointOnLink(qsizetype index) const {
    // Where a link lies depends on font and wrapping, so the widget is probed on a grid, 3 pixels
    // apart across and 4 down, instead of using fixed coordinates.
    for (int y = 2; y < legal()->height(); y += 4)
      for (int x = 2; x < legal()->width(); x += 3)
        if (legal()->linkAt(QPointF(x, y)) == index) return QPoint(x, y);
    return std::nullopt;
  }

  // Sends the move straight to the label with no button held, so the result does not depend on
  // where the real pointer is.
  void move(const QPoint& at) {
    QMouseEvent event(QEvent::MouseMove, QPointF(at), legal()->mapToGlobal(QPointF(at)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(legal(), &event);
  }

  UrlCatcher _urls;
};

TEST_F(LegalTextTest, ATermsLinkOpensTheTermsPageAndAnyOtherThePrivacyPolicyWithoutATick) {
  open();
  settle();
  // The legal line is cut into plain, terms, plain, privacy, which puts the two links at 1 and 3.
  const std::optional<QPoint> terms = pointOnLink(1);
  const std::optional<QPoint> privacy = pointOnLink(3);
  ASSERT_TRUE(terms && privacy);
  // The point (4, 8) serves below as a spot beside the links, so this has to hold before it is
  // used.
  ASSERT_FALSE(legal()->linkAt(QPointF(4, 8))) << "the line starts with plain text";
  move(*terms);
  EXPECT_EQ(legal()->cursor().shape(), Qt::PointingHandCursor);
  move(QPoint(4, 8));
  EXPECT_EQ(legal()->cursor().shape(), Qt::ArrowCursor) << "the hand shows over links only";

  click(legal(), *terms);
  EXPECT_EQ(_urls.opened, QList<QUrl>{QUrl(QStringLiteral("https://zelmor.example/terms"))});
  click(legal(), *privacy);
  // value(1) gives an empty QUrl when no second page was opened, so the check fails cleanly
  // instead of reading past the end of the list.
  EXPECT_EQ(_urls.opened.value(1), QUrl(QStringLiteral("https://zelmor.example/privacy")));
  EXPECT_FALSE(_wizard->termsAccepted()) << "a link opens a page and ticks nothing";

  click(legal(), QPoint(4, 8));
  EXPECT_TRUE(_wizard->termsAccepted()) << "the text beside the links belongs to the card";
  EXPECT_EQ(_urls.opened.size(), 2);
}

TEST_F(LegalTextTest, TheAddressesAreTheConfiguredOnesAndOnlyWebAddressesOpen) {
  const QString path = _dir.filePath(QStringLiteral("zelmor.conf"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("web.terms = https://legal.test/tos\nweb.privacy = file:///etc/passwd\n");
  file.close();
  // The configuration is loaded ahead of open(), so the wizard is already running with these
  // addresses when the links are clicked.
  AppConfig::load(path);
  open();
  settle();
  const std::optional<QPoint> terms = pointOnLink(1);
  const std::optional<QPoint> privacy = pointOnLink(3);
  ASSERT_TRUE(terms && privacy);
  click(legal(), *terms);
  // This click leads to a file: address, which must not be opened; the list below therefore still
  // holds the terms page alone.
  click(legal(), *privacy);
  EXPECT_EQ(_urls.opened, QList<QUrl>{QUrl(QStringLiteral("https://legal.test/tos"))});
}

TEST_F(LegalTextTest, ALegalTextWithoutLinksIsPlainText) {
  open();
  LegalText text(QStringLiteral("I accept everything <b>here</b>"));
  text.resize(400, 60);
  EXPECT_EQ(text.shownPieces(), QList<Piece>{plain("I accept everything <b>here</b>")});
  EXPECT_FALSE(text.html().contains(QStringLiteral("<a ")));
  EXPECT_TRUE(text.html().contains(QStringLiteral("&lt;b&gt;here&lt;/b&gt;")));
  // Probes one row of the text across its full width; linkAt must find no link at any of these
  // points.
  for (int x = 0; x < 400; x += 5)
    EXPECT_FALSE(text.linkAt(QPointF(x, 10)));
}

}  // namespace
}  // namespace zelmor::testing
