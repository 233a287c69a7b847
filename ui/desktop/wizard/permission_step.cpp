/*
 * Builds a static column of heading, prompt picture and explanatory lines, with a progress ring at
 * the end as its one changing part. The ring is created once and then only shown or hidden, and
 * its own hidden flag is the sole record of whether progress shows.
 */
#include "ui/desktop/wizard/permission_step.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "l10n/l10n.h"
#include "ui/desktop/kit/desktop_theme.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/desktop/wizard/busy_ring.h"
#include "ui/desktop/wizard/elevation_prompt.h"
#include "ui/desktop/wizard/step_heading.h"
#include "ui/palette.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

namespace {

// An accent icon drawn at a fixed size.
class LineIcon : public QWidget {
public:
  // The accent is read at each paint rather than stored, so a repaint picks up a changed palette.
  LineIcon(const QString& name, QWidget* parent) : QWidget(parent), _name(name) { setFixedSize(16, 16); }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    MaterialIcon::paint(painter, _name, QRectF(rect()), Palette::accent());
  }

private:
  QString _name;
};

// Icon and text share a holder so the column can centre them as one unit; the holder belongs to
// the parent given.
QWidget* line(const QString& icon, const QString& text, QWidget* parent) {
  auto* holder = new QWidget(parent);
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(new LineIcon(icon, holder));
  // The style is passed as a function, so the ink colour is looked up when that runs, not here.
  row->addWidget(new StyledText(
      text,
      [] {
        return TextStyle{12, 400, 1.45, Palette::ink()};
      },
      holder));
  return holder;
}

}  // namespace

PermissionStep::PermissionStep(bool installing, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(
      new StepHeading(L10n::desktopWizardPermissionTitle(), L10n::desktopWizardPermissionSubtitle(), this));
  column->addSpacing(20);
  column->addWidget(new ElevationPrompt(this), 0, Qt::AlignHCenter);
  column->addSpacing(18);
  const std::pair<QString, QString> lines[] = {
      {QStringLiteral("check"), L10n::desktopWizardPermission1()},
      {QStringLiteral("shield"), L10n::desktopWizardPermission2()},
      {QStringLiteral("restart_alt"), L10n::desktopWizardPermission3()},
  };
  for (const auto& [icon, text] : lines) {
    column->addWidget(line(icon, text, this), 0, Qt::AlignHCenter);
    // The gap also follows the last line, so with the 8 added below the ring starts 14 under it.
    column->addSpacing(6);
  }
  column->addSpacing(8);
  _ring = new BusyRing(ringSize, this);
  column->addWidget(_ring, 0, Qt::AlignHCenter);
  // The stretch takes the spare height below the ring, so showing or hiding it does not move the
  // lines above.
  column->addStretch(1);
  // Set explicitly in both cases: a child hidden this way stays hidden when the step itself is
  // shown.
  _ring->setVisible(installing);
}

void PermissionStep::setInstalling(bool installing) {
  _ring->setVisible(installing);
}

bool PermissionStep::showsProgress() const {
  // Asks for the ring's own flag. isVisible() would be false whenever the step or its window is
  // not on screen, even during an installation.
  return !_ring->isHidden();
}

}  // namespace zelmor
