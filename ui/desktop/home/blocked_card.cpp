/*
 * Lays out a warning with two bullet lines and, below it, an offer box whose link starts
 * useStealth() on the controller. The constructor creates the labels empty and refresh() fills
 * them, so calling refresh() again is enough to replace the texts. The link and the box are small
 * private widgets that paint themselves. Styles are handed over as functions, which look up the
 * design values when called.
 */
#include "ui/desktop/home/blocked_card.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

#include "core/runtime/tasks.h"
#include "l10n/l10n.h"
#include "ui/desktop/home/use_stealth.h"
#include "ui/desktop/kit/d_card.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/mode_tile.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/palette.h"

namespace zelmor {

namespace {

// Measuring and painting the link both use this style; if they differed, the text would no longer
// fit the size asked for.
TextStyle linkStyle() {
  TextStyle style = DS::link();
  style.size = 13;
  return style;
}

// A link that is only its text.
class LinkButton : public QAbstractButton {
public:
  LinkButton() {
    // Hover tracking makes Qt repaint on enter and leave, which the underline in paintEvent()
    // depends on.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // The link can be reached with Tab, but a click does not give it focus, so the underline does
    // not linger after one.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }

  void setLabel(const QString& label) {
    setText(label);
    setAccessibleName(label);
    updateGeometry();
  }

  // Both sides are rounded up so a fraction is not cut off: an advance of 80.3 asks for 81 pixels,
  // where plain truncation would give 80.
  QSize sizeHint() const override {
    const TextStyle style = linkStyle();
    return QSize(static_cast<int>(std::ceil(QFontMetricsF(style.font()).horizontalAdvance(text()))),
                 static_cast<int>(std::ceil(style.linePixels())));
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const TextStyle style = linkStyle();
    QFont font = style.font();
    font.setUnderline(underMouse() || hasFocus());
    painter.setFont(font);
    // The colour is dereferenced, so the link style must carry one.
    painter.setPen(*style.color);
    painter.drawText(QRectF(rect()), Qt::AlignVCenter | Qt::AlignLeading, text());
  }
};

// The offer's box on the elevated colour.
class OfferBox : public QWidget {
protected:
  // The corners outside the rounded path stay unpainted and show what lies beneath.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(box, Palette::elevated());
  }
};

TextStyle bulletStyle() {
  return TextStyle{12, 400, 1.45, Palette::textSecondary()};
}

}  // namespace

// The controller is kept by reference and must outlive the card.
BlockedCard::BlockedCard(ConnectionController& controller, QWidget* parent)
    : StateCard(parent), _controller(controller) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* top = new QHBoxLayout;
  top->setSpacing(10);
  top->addWidget(warningIcon());
  _title = warningTitle();
  top->addWidget(_title, 1);
  column->addLayout(top);
  column->addSpacing(4);
  _line1 = new StyledText({}, bulletStyle);
  _line2 = new StyledText({}, bulletStyle);
  column->addWidget(_line1);
  column->addWidget(_line2);
  column->addSpacing(8);

  auto* offer = new OfferBox;
  auto* offerLine = new QHBoxLayout(offer);
  offerLine->setContentsMargins(12, 10, 12, 10);
  offerLine->setSpacing(10);
  offerLine->addWidget(new ModeTile(ConnectionMode::stealth, 30, true));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  _offer = new StyledText({}, [] {
    TextStyle style = DS::body();
    style.size = 13;
    return style;
  });
  _offerHint = new StyledText({}, [] { return DS::caption(); });
  texts->addWidget(_offer);
  texts->addWidget(_offerHint);
  // This layout takes the spare width, which pushes the link to the end of the box. Adding it also
  // gives the two labels their parent widget, as the layout had none until now.
  offerLine->addLayout(texts, 1);
  auto* turnOn = new LinkButton;
  // The member has the base type because LinkButton is known only in this file; refresh() relies
  // on it being a LinkButton when it casts back.
  _turnOn = turnOn;
  // No key binding runs this: the key cap in its label is a hint only.
  connect(turnOn, &QAbstractButton::clicked, this, [this] { spawn(useStealth(_controller)); });
  offerLine->addWidget(turnOn);
  column->addWidget(offer);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new DCard(body, QMargins(16, 14, 16, 14)));
  // Has to come last, since it writes to all the labels and the link without null checks.
  refresh();
}

void BlockedCard::refresh() {
  _title->setText(L10n::desktopHomeBlockedTitle());
  _line1->setText(QStringLiteral("•  ") + L10n::desktopHomeBlockedLine1());
  _line2->setText(QStringLiteral("•  ") + L10n::desktopHomeBlockedLine2());
  _offer->setText(L10n::desktopHomeTryStealth());
  _offerHint->setText(L10n::desktopHomeTryStealthHint());
  // If the translated text is "Turn on", the link reads "Turn on · Alt+S". setLabel() also updates
  // the accessible name and the size hint.
  static_cast<LinkButton*>(_turnOn)->setLabel(L10n::desktopHomeTurnOn() + QStringLiteral(" · Alt+S"));
}

}  // namespace zelmor
