/*
 * Shows the exposure warning with a line of details below it. refresh() reads the home info from
 * Region anew on each call and keeps no copy, so the line changes only when refresh() runs.
 */
#include "ui/desktop/home/exposed_card.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/config/region.h"
#include "l10n/l10n.h"
#include "ui/desktop/kit/d_card.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/styled_text.h"

namespace zelmor {

ExposedCard::ExposedCard(QWidget* parent) : StateCard(parent) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* top = new QHBoxLayout;
  top->setSpacing(10);
  top->addWidget(warningIcon());
  _title = warningTitle();
  top->addWidget(_title, 1);
  column->addLayout(top);
  _details = new StyledText({}, [] { return DS::caption(); });
  column->addWidget(_details);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new DCard(body, QMargins(16, 14, 16, 14)));
  refresh();
}

void ExposedCard::refresh() {
  _title->setText(L10n::vPNIpExposed());
  QStringList known;
  if (const auto home = Region::homeInfo()) {
    // Missing parts are left out before joining, so the dot appears only between two known values:
    // address and city give "address · city", a city alone gives just "city". The city is optional
    // and is tested before it is read.
    if (!home->ip.isEmpty()) known << home->ip;
    if (home->city && !home->city->isEmpty()) known << *home->city;
  }
  _details->setText(L10n::desktopHomeExposedDetails() + u' ' + known.join(QStringLiteral(" · ")));
}

QString ExposedCard::details() const {
  return _details->text();
}

}  // namespace zelmor
