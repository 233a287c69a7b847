/*
 * Cuts a text with bracketed links into pieces, turns them into HTML whose anchors carry only
 * piece indexes, and lets a QTextDocument lay it out, draw it and find the anchor under a point.
 * Mouse events go from point to anchor to piece. A link opens only when press and release hit the
 * same piece, and its target then selects one of two configured addresses.
 */
#include "ui/desktop/wizard/legal_text.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <cmath>

#include "core/app_config.h"
#include "ui/desktop/kit/ds.h"
#include "ui/palette.h"

namespace zelmor {

namespace {

const QString termsTarget = QStringLiteral("zelmor://terms");

bool isWebAddress(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) &&
         !url.host().isEmpty();
}

}  // namespace

// The pieces are declared before the HTML and so are initialised first; the markup is built from
// them, so that order must stay.
LegalText::LegalText(const QString& text, QWidget* parent)
    : QWidget(parent), _pieces(pieces(text)), _html(markup(_pieces)) {
  _document.setDocumentMargin(0);
  _document.setDefaultFont(DS::body().font());
  _document.setHtml(_html);
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  QString accessible;
  for (const Piece& piece : _pieces)
    accessible += piece.text;
  setAccessibleName(accessible);
}

QList<LegalText::Piece> LegalText::pieces(const QString& text) {
  // Label and target each need at least one character: "[a]()" stays plain text.
  static const QRegularExpression link(QStringLiteral("\\[([^\\]]+)\\]\\(([^)]+)\\)"));
  QList<Piece> result;
  qsizetype from = 0;
  for (auto it = link.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    // "Read [terms](t)." matches from 5 to 15, giving "Read ", then the link, then "." from the
    // code after the loop. Adjacent links leave no empty run between them.
    if (match.capturedStart() > from)
      result.append({text.mid(from, match.capturedStart() - from), std::nullopt});
    result.append({match.captured(1), match.captured(2)});
    from = match.capturedEnd();
  }
  if (from < text.size()) result.append({text.mid(from), std::nullopt});
  return result;
}

QString LegalText::markup(const QList<Piece>& pieces) {
  const QString accent = Palette::accent().name(QColor::HexRgb);
  QString html = QStringLiteral("<div style=\"line-height:145%\">");
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    // Escaping keeps a "<b>" in the text visible as those characters.
    const QString shown = pieces[i].text.toHtmlEscaped();
    if (pieces[i].target) {
      // The accent and the label go in with one call, which replaces both in a single pass, so a
      // "%2" inside a label is not taken for a placeholder.
      html += QStringLiteral("<a href=\"#%1\" style=\"color:%2; text-decoration:none\">%3</a>")
                  .arg(i)
                  .arg(accent, shown);
    } else {
      html += shown;
    }
  }
  return html + QStringLiteral("</div>");
}

std::optional<QUrl> LegalText::addressOf(const QString& target) {
  // The target's own text is never used as an address. Strict parsing makes a malformed configured
  // address invalid instead of correcting it.
  const QUrl url(target == termsTarget ? AppConfig::termsAddress() : AppConfig::privacyAddress(),
                 QUrl::StrictMode);
  if (!isWebAddress(url)) return std::nullopt;
  return url;
}

std::optional<qsizetype> LegalText::linkAt(const QPointF& point) const {
  const QString anchor = _document.documentLayout()->anchorAt(point);
  if (!anchor.startsWith(u'#')) return std::nullopt;
  bool ok = false;
  const qsizetype index = anchor.mid(1).toLongLong(&ok);
  if (!ok || index < 0 || index >= _pieces.size() || !_pieces[index].target) return std::nullopt;
  return index;
}

int LegalText::heightForWidth(int width) const {
  // Measuring uses a separate document because setting a trial width on the shown one would change
  // the layout used for drawing and hit testing. Margin, font and HTML must match it for the
  // height to be right.
  QTextDocument measure;
  measure.setDocumentMargin(0);
  measure.setDefaultFont(_document.defaultFont());
  measure.setHtml(_html);
  measure.setTextWidth(width);
  return static_cast<int>(std::ceil(measure.size().height()));
}

QSize LegalText::sizeHint() const {
  // Below 200 the text would wrap into many short lines and ask for a great height, for instance
  // before the first layout.
  const int width = std::max(this->width(), 200);
  return QSize(width, heightForWidth(width));
}

QSize LegalText::minimumSizeHint() const {
  return QSize(0, heightForWidth(std::max(width(), 200)));
}

void LegalText::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Drawing and linkAt both depend on this width, so it has to follow the widget.
  _document.setTextWidth(width());
}

void LegalText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette = palette();
  // Colours the plain runs; links carry their colour in the markup.
  context.palette.setColor(QPalette::Text, DS::body().color.value_or(Palette::ink()));
  _document.documentLayout()->draw(&painter, context);
}

void LegalText::mouseMoveEvent(QMouseEvent* event) {
  setCursor(linkAt(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
  event->ignore();
}

void LegalText::leaveEvent(QEvent* event) {
  setCursor(Qt::ArrowCursor);
  QWidget::leaveEvent(event);
}

void LegalText::mousePressEvent(QMouseEvent* event) {
  _pressed = event->button() == Qt::LeftButton ? linkAt(event->position()) : std::nullopt;
  // Beside the links the press is the card's.
  if (!_pressed) event->ignore();
}

void LegalText::mouseReleaseEvent(QMouseEvent* event) {
  // Cleared before any return, so one press opens at most one link.
  const std::optional<qsizetype> pressed = std::exchange(_pressed, std::nullopt);
  if (!pressed) {
    event->ignore();
    return;
  }
  // Released off the links, linkAt is empty and differs from the pressed index, so dragging away
  // cancels the click.
  if (event->button() == Qt::LeftButton && linkAt(event->position()) == pressed) open(*pressed);
}

void LegalText::open(qsizetype piece) const {
  if (const std::optional<QUrl> address = addressOf(*_pieces[piece].target))
    QDesktopServices::openUrl(*address);
}

}  // namespace zelmor
