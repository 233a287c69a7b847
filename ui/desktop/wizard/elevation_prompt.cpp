/*
 * Paints a still picture of a prompt, with the mascot as its only child widget. All geometry comes
 * from layoutFor, which the constructor, sizeHint and paintEvent call with the same question, so
 * the widget's size, the mascot's place and the painted parts agree. The texts are read once at
 * construction, and the size is fixed from them then.
 */
#include "ui/desktop/wizard/elevation_prompt.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "l10n/l10n.h"
#include "ui/desktop/kit/desktop_theme.h"
#include "ui/desktop/kit/ds.h"
#include "ui/palette.h"
#include "ui/widgets/box_shadow.h"
#include "ui/widgets/mascot.h"

namespace zelmor {

namespace {

constexpr qreal radius = 10;
constexpr qreal padding = 12;
// The picture's small texts: 10.5 and 12.5 pixels rounded to whole pixels.
constexpr int smallText = 11;
constexpr int bodyText = 13;
constexpr qreal questionLine = bodyText * 1.3;
constexpr qreal bandTop = padding;
constexpr qreal titleLine = smallText * 1.45;
constexpr qreal buttonHeight = 26;

// Places in widget coordinates, with the total height that sizes the widget. The mascot's
// rectangle positions the child; the others are painted.
struct Layout {
  QRectF band;
  QRectF title;
  QRectF question;
  QRectF mascot;
  QRectF name;
  QRectF publisher;
  QRectF yes;
  QRectF no;
  qreal height = 0;
};

// Works from top to bottom, each part hanging from the one above; only the question's height
// varies. With its minimum of 16.9, the title ends at 27.95, the question at 46.85 and the band at
// 58.85. The mascot then spans 70.85 to 98.85, the buttons 110.85 to 136.85, and the height is
// 148.85.
Layout layoutFor(const QString& question) {
  Layout l;
  const qreal inner = ElevationPrompt::promptWidth - 2 * padding;
  const QFontMetricsF metrics(DesktopTheme::textFont(bodyText, 500));
  // Measured in the font that paintEvent uses for the question, or the wrapped lines would not fit
  // their rectangle. The width is 260 - 24 = 236; the 1000 only leaves room to grow downwards.
  const QRectF wrapped = metrics.boundingRect(QRectF(0, 0, inner, 1000), Qt::TextWordWrap, question);
  l.title = QRectF(padding, bandTop, inner, titleLine);
  l.question = QRectF(padding, l.title.bottom() + 2, inner, std::max(questionLine, wrapped.height()));
  l.band = QRectF(0, 0, ElevationPrompt::promptWidth, l.question.bottom() + padding);
  const qreal app = l.band.bottom() + padding;
  l.mascot = QRectF(padding, app, ElevationPrompt::mascotSide, ElevationPrompt::mascotSide);
  const qreal textLeft = l.mascot.right() + 10;
  l.name = QRectF(textLeft, app - 1, ElevationPrompt::promptWidth - textLeft - padding, bodyText * 1.3);
  l.publisher = QRectF(textLeft, l.name.bottom(), l.name.width(), titleLine);
  const qreal buttons = l.mascot.bottom() + padding;
  // (236 - 8) / 2 = 114, so the answers span 12 to 126 and 134 to 248, which leaves the padding of
  // 12 at the right.
  const qreal half = (inner - 8) / 2;
  l.yes = QRectF(padding, buttons, half, buttonHeight);
  l.no = QRectF(padding + half + 8, buttons, half, buttonHeight);
  l.height = l.yes.bottom() + padding;
  return l;
}

}  // namespace

ElevationPrompt::ElevationPrompt(QWidget* parent)
    : QWidget(parent),
      _title(L10n::desktopWizardUacTitle()),
      _question(L10n::desktopWizardUacQuestion()),
      _publisher(L10n::desktopWizardUacPublisher()),
      _yes(L10n::desktopWizardUacYes()),
      _no(L10n::desktopWizardUacNo()) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  _mascot = new Mascot(MascotMood::happy, false, this);
  _mascot->setAttribute(Qt::WA_TransparentForMouseEvents);
  _mascot->setGeometry(layoutFor(_question).mascot.toRect());
  // Needs _question, which the initialiser list has already set.
  setFixedSize(sizeHint());
}

QSize ElevationPrompt::sizeHint() const {
  // Rounded up, since cutting 148.85 to 148 would take a strip off the bottom padding.
  return QSize(promptWidth, static_cast<int>(std::ceil(layoutFor(_question).height)));
}

void ElevationPrompt::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const Layout l = layoutFor(_question);
  const QRectF box(rect());
  QPainterPath card;
  // The half-pixel inset lets the 1-pixel border, centred on this path, cover whole pixels inside
  // the widget.
  card.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  // Painted before the card's fill, which then covers the part of the shadow beneath it. Without a
  // shadow in the theme this step is skipped.
  if (const auto shadow = DS::cardShadow())
    BoxShadow::paint(painter, card, shadow->color, QPointF(shadow->dx, shadow->dy), shadow->blurRadius);
  painter.fillPath(card, Palette::white());

  painter.save();
  // The band is a plain rectangle, so the clip gives it the card's rounded top corners. It is
  // lifted before the border is drawn, or the outer half of that line would be cut off.
  painter.setClipPath(card);
  painter.fillRect(l.band, Palette::accentTint());
  painter.restore();
  painter.setPen(QPen(Palette::hairline(), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(card);

  const QFont caption = DesktopTheme::textFont(smallText, 400);
  const QFont body = DesktopTheme::textFont(bodyText, 500);
  painter.setFont(caption);
  painter.setPen(Palette::textSecondary());
  painter.drawText(l.title, Qt::AlignVCenter | Qt::AlignLeading,
                   QFontMetricsF(caption).elidedText(_title, Qt::ElideRight, l.title.width()));
  painter.setFont(body);
  painter.setPen(Palette::ink());
  // Wraps where the title and publisher are shortened with an ellipsis: only the question had its
  // height measured.
  painter.drawText(l.question, Qt::TextWordWrap | Qt::AlignLeading | Qt::AlignTop, _question);

  painter.setFont(DesktopTheme::textFont(bodyText, 500));
  painter.drawText(l.name, Qt::AlignVCenter | Qt::AlignLeading, QStringLiteral("Zelmor VPN"));
  painter.setFont(caption);
  painter.setPen(Palette::textSecondary());
  painter.drawText(l.publisher, Qt::AlignVCenter | Qt::AlignLeading,
                   QFontMetricsF(caption).elidedText(_publisher, Qt::ElideRight, l.publisher.width()));

  const QFont answer = DesktopTheme::textFont(smallText + 1, 600);
  painter.setFont(answer);
  QPainterPath yes;
  yes.addRoundedRect(l.yes, 6, 6);
  painter.fillPath(yes, Palette::accentGradient(l.yes));
  painter.setPen(QColor(0xFF, 0xFF, 0xFF));
  painter.drawText(l.yes, Qt::AlignCenter, _yes);
  QPainterPath no;
  no.addRoundedRect(l.no, 6, 6);
  painter.fillPath(no, Palette::elevated());
  painter.setPen(Palette::ink());
  painter.drawText(l.no, Qt::AlignCenter, _no);
}

}  // namespace zelmor
