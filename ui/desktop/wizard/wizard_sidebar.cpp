/*
 * Builds the side pane once, top to bottom, and afterwards changes just the rows' places. The
 * constructor and setStep() both derive a row's place through placeOf(), so a pane made at a step
 * looks the same as one moved to it. The rows are children of the pane, and _rows merely points to
 * them for later updates.
 */
#include "ui/desktop/wizard/wizard_sidebar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "l10n/l10n.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/desktop/system/desktop_window.h"
#include "ui/desktop/wizard/drag_to_move_area_box.h"
#include "ui/desktop/wizard/step_row.h"
#include "ui/desktop/kit/wrapped_text.h"
#include "ui/palette.h"
#include "ui/widgets/mascot.h"

namespace zelmor {

namespace {

constexpr int padding = 16;

// Puts a mascot before a text on one line. The text is reparented to the line, so callers may
// create it without a parent; the trailing stretch keeps both at the leading edge.
QWidget* mascotBeside(QWidget* text, MascotMood mood, int side, int gap, QWidget* parent) {
  auto* line = new QWidget(parent);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(gap);
  auto* mascot = new Mascot(mood, false, line);
  mascot->setFixedSize(side, side);
  row->addWidget(mascot);
  text->setParent(line);
  row->addWidget(text);
  row->addStretch(1);
  return line;
}

// Relies on the enum being declared in step order: with goal current, consent and connection come
// before it, permission and done after.
StepRow::Place placeOf(WizardStep row, WizardStep current) {
  if (row < current) return StepRow::Place::before;
  return row == current ? StepRow::Place::current : StepRow::Place::after;
}

}  // namespace

WizardSidebar::WizardSidebar(WizardStep step, QWidget* parent) : QWidget(parent) {
  setFixedWidth(width);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(padding, 10, padding, padding);
  column->setSpacing(0);

  auto* caption = new StyledText(L10n::desktopWizardSetupTitle(), [] { return DS::caption(); });
  auto* drag = new DragToMoveAreaBox(mascotBeside(caption, MascotMood::happy, 16, 8, nullptr), this);
  drag->setObjectName(QStringLiteral("sidebarDragArea"));
  column->addWidget(drag);
  column->addSpacing(18);

  auto* title = new StyledText(QStringLiteral("Zelmor"), [] {
    return TextStyle{17, 700, 1.3, Palette::ink()};
  });
  column->addWidget(mascotBeside(title, MascotMood::idle, 28, 10, this));
  column->addSpacing(22);

  // Must hold one label per step in enum order, as the loop reads labels[position - 1] up to
  // wizard_step::count; a step added without its label would read past the end.
  const QString labels[] = {L10n::desktopWizardConsent(), L10n::desktopWizardConnection(),
                            L10n::desktopWizardGoal(), L10n::desktopWizardPermission(),
                            L10n::desktopWizardDone()};
  for (int position = 1; position <= wizard_step::count; ++position) {
    auto* row = new StepRow(position, labels[position - 1], placeOf(wizard_step::at(position), step), this);
    row->setObjectName(QStringLiteral("stepRow%1").arg(position));
    _rows.append(row);
    column->addWidget(row);
    column->addSpacing(4);
  }
  // The stretch takes the spare height, which holds the rows at the top and the note at the
  // bottom.
  column->addStretch(1);
  TextStyle note = DS::caption();
  note.size = 11;
  auto* hint = new WrappedText(L10n::desktopWizardCloseHint(), note, this);
  hint->setObjectName(QStringLiteral("closeHint"));
  column->addWidget(hint);
}

void WizardSidebar::setStep(WizardStep step) {
  for (StepRow* row : _rows)
    row->setPlace(placeOf(wizard_step::at(row->position()), step));
}

QColor WizardSidebar::background() {
  QColor tint = DS::paneTint();
  // With no backdrop behind the window there is nothing for a translucent tint to blend with, so
  // it is made opaque.
  if (!DesktopWindow::instance().backdrop()) tint.setAlpha(255);
  return tint;
}

void WizardSidebar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), background());
}

}  // namespace zelmor
