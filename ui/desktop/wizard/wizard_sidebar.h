#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

#include "ui/desktop/wizard/wizard_step.h"

namespace zelmor {

class StepRow;

// The wizard's 216-pixel side pane: a drag area with the setup caption, the product's title, one
// row per step and the closing note at the bottom, on the pane tint (opaque without the window's
// backdrop effect).
class WizardSidebar : public QWidget {
  Q_OBJECT

public:
  static constexpr int width = 216;

  explicit WizardSidebar(WizardStep step, QWidget* parent = nullptr);

  void setStep(WizardStep step);
  const QList<StepRow*>& rows() const { return _rows; }

  // The colour behind the pane: the translucent tint while the backdrop shows through, else the
  // same colour fully opaque.
  static QColor background();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QList<StepRow*> _rows;
};

}  // namespace zelmor
