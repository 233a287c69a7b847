/*
 * Ties two switches and a key label to the stored desktop settings. Each switch starts from its
 * stored value and writes it back from its callback. The settings' change signal runs refresh(),
 * which reads the values again, so a change made elsewhere shows here too. A switch takes a new
 * value in place, while the key label is replaced by a new widget.
 */
#include "ui/desktop/wizard/done_step.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "core/desktop_settings.h"
#include "l10n/l10n.h"
#include "ui/desktop/kit/d_card.h"
#include "ui/desktop/kit/d_switch.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/kbd.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/desktop/wizard/done_row.h"
#include "ui/desktop/wizard/step_heading.h"
#include "ui/desktop/wizard/tray_picture.h"
#include "ui/palette.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

namespace {

// The accent place marker before the line on the tray icon.
class Marker : public QWidget {
public:
  explicit Marker(QWidget* parent) : QWidget(parent) { setFixedSize(16, 16); }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    MaterialIcon::paint(painter, QStringLiteral("place"), QRectF(rect()), Palette::accent());
  }
};

// Given to the row as a function, not as a colour, so the pick is not fixed while the step is
// being built.
QColor doneGreen() {
  return Palette::pick(0xFF21BF5C, 0xFF2FD673);
}

}  // namespace

DoneStep::DoneStep(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new StepHeading(L10n::desktopWizardDoneTitle(), L10n::desktopWizardDoneSubtitle(), this));
  column->addSpacing(16);
  _tray = new TrayPicture(this);
  column->addWidget(_tray);
  column->addSpacing(10);

  auto* drag = new QHBoxLayout;
  drag->setSpacing(6);
  drag->addWidget(new Marker(this));
  drag->addWidget(new StyledText(
                      L10n::desktopWizardDragIcon(), [] { return DS::link(); }, this),
                  1);
  column->addLayout(drag);
  column->addSpacing(14);

  // Has no parent yet; it is filled first and then handed to the card below.
  auto* rows = new QWidget;
  auto* list = new QVBoxLayout(rows);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(0);
  // Made without a parent, like the other two trailing controls: the DoneRow that receives it
  // becomes its parent.
  _start = new DSwitch(DesktopSettings::startWithWindows(),
                       [](bool on) { DesktopSettings::setStartWithWindows(on); });
  _start->setObjectName(QStringLiteral("startWithWindows"));
  list->addWidget(new DoneRow(
      QStringLiteral("power_settings_new"), [] { return Palette::accent(); },
      L10n::desktopSettingsStartWithWindows(), L10n::desktopWizardStartQuiet(), _start, rows));
  _connect = new DSwitch(DesktopSettings::connectOnLaunch(),
                         [](bool on) { DesktopSettings::setConnectOnLaunch(on); });
  _connect->setObjectName(QStringLiteral("connectOnLaunch"));
  list->addWidget(new DoneRow(QStringLiteral("verified_user"), doneGreen,
                              L10n::desktopSettingsConnectOnLaunch(), L10n::desktopWizardConnectBest(),
                              _connect, rows));
  _hotkey = new Kbd(DesktopSettings::hotkeyLabel(), false);
  // The row is kept as a member because refresh() swaps its trailing control.
  _hotkeyRow = new DoneRow(
      QStringLiteral("vpn_key"), [] { return Palette::accent(); }, L10n::desktopWizardHotkeyRow(), QString(),
      _hotkey, rows);
  list->addWidget(_hotkeyRow);
  column->addWidget(new DCard(
      rows, QMargins(14, 4, 14, 4), [] { return Palette::accentTint(); }, [] { return QColor(0, 0, 0, 0); },
      this));
  column->addStretch(1);
  QWidget::setTabOrder(_start, _connect);

  // Connected last, when every member that refresh() uses is set. With this as the context, the
  // connection ends with the step.
  connect(&DesktopSettings::changed(), &ChangeCounter::valueChanged, this, [this] { refresh(); });
}

void DoneStep::refresh() {
  _start->setValue(DesktopSettings::startWithWindows());
  _connect->setValue(DesktopSettings::connectOnLaunch());
  const QString label = DesktopSettings::hotkeyLabel();
  // Other settings raise the same signal, so an unchanged label keeps its widget.
  if (label != _hotkey->label()) {
    // The member moves to the new widget before setTrailing deletes the old one. A pointer taken
    // earlier from hotkey() is invalid after this.
    _hotkey = new Kbd(label, false);
    _hotkeyRow->setTrailing(_hotkey);
  }
}

}  // namespace zelmor
