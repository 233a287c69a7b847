/*
 * Lays out the consent page and hands each toggle action to its card. The two flags only set how
 * the cards start; later ticks reach them through dataCard() and termsCard(). The column's own
 * spacing is zero, so the addSpacing calls alone set the gaps between its parts.
 */
#include "ui/desktop/wizard/consent_step.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "l10n/l10n.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/wizard/check_card.h"
#include "ui/desktop/wizard/legal_text.h"
#include "ui/desktop/wizard/step_heading.h"
#include "ui/desktop/kit/wrapped_text.h"
#include "ui/widgets/mascot.h"

namespace zelmor {

ConsentStep::ConsentStep(bool dataConsent, bool termsAccepted, std::function<void()> toggleData,
                         std::function<void()> toggleTerms, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* top = new QHBoxLayout;
  top->setSpacing(18);
  _mascot = new Mascot(MascotMood::wave, true, this);
  _mascot->setFixedSize(mascotSide, mascotSide);
  top->addWidget(_mascot, 0, Qt::AlignVCenter);
  top->addWidget(new StepHeading(L10n::consentTitle(), L10n::consentSubtitle(), this), 1, Qt::AlignVCenter);
  column->addLayout(top);
  column->addSpacing(20);

  // Made without a parent: the CheckCard built below takes the body into its own content.
  auto* dataBody = new QWidget;
  auto* dataColumn = new QVBoxLayout(dataBody);
  dataColumn->setContentsMargins(0, 0, 0, 0);
  dataColumn->setSpacing(4);
  dataColumn->addWidget(new WrappedText(L10n::consentDataTitle(), DS::body(), dataBody));
  dataColumn->addWidget(new WrappedText(L10n::androidConsentDataText(), DS::caption(), dataBody));
  _data = new CheckCard(QStringLiteral("pan_tool"), dataConsent, std::move(toggleData), dataBody, this);
  _data->setObjectName(QStringLiteral("dataCard"));
  column->addWidget(_data);
  column->addSpacing(10);

  // Serves as the card's body, which gives it a parent; the pointer is kept for legalText().
  _legal = new LegalText(L10n::consentLegal());
  _terms = new CheckCard(QStringLiteral("description"), termsAccepted, std::move(toggleTerms), _legal, this);
  _terms->setObjectName(QStringLiteral("termsCard"));
  column->addWidget(_terms);
  column->addSpacing(12);

  column->addWidget(new WrappedText(L10n::consentHint(), DS::caption(), this));
  // Takes the spare height, so the page stays at the top.
  column->addStretch(1);
  // Both cards must already be in the same window for this; sharing this step as parent ensures
  // it.
  QWidget::setTabOrder(_data, _terms);
}

}  // namespace zelmor
