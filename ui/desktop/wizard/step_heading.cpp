/*
 * Stacks the title and subtitle in one column without margins or default spacing, so the 6 pixels
 * added by hand are the only gap the layout puts between them, and each step's view sets its own
 * outer margins.
 */
#include "ui/desktop/wizard/step_heading.h"

#include <QVBoxLayout>

#include "ui/desktop/kit/wrapped_text.h"
#include "ui/palette.h"

namespace zelmor {

StepHeading::StepHeading(const QString& title, const QString& subtitle, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _title = new WrappedText(title, TextStyle{titleSize, 700, 1.2, Palette::ink()}, this);
  _title->setObjectName(QStringLiteral("headingTitle"));
  _subtitle = new WrappedText(subtitle, TextStyle{14, 400, 1.45, Palette::textSecondary()}, this);
  _subtitle->setObjectName(QStringLiteral("headingSubtitle"));
  column->addWidget(_title);
  column->addSpacing(subtitleGap);
  column->addWidget(_subtitle);
}

}  // namespace zelmor
