#include "ui/desktop/dialogs/close_choice.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "core/desktop_settings.h"
#include "l10n/l10n.h"
#include "ui/desktop/dialogs/show_desktop_dialog.h"
#include "ui/desktop/dialogs/tick_line.h"
#include "ui/desktop/kit/d_button.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/desktop/kit/wrapped_text.h"
#include "ui/palette.h"
#include "ui/widgets/mascot.h"

namespace zelmor {

CloseChoice::CloseChoice(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("closeChoice"));
  // Focused when it opens, so Enter answers at once.
  setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(14);

  auto* head = new QHBoxLayout;
  head->setSpacing(14);
  auto* mascot = new Mascot(MascotMood::wave, false, this);
  mascot->setFixedSize(56, 56);
  head->addWidget(mascot);
  head->addWidget(new StyledText(
                      L10n::desktopCloseTitle(), [] { return DS::pageTitle(); }, this),
                  1);
  layout->addLayout(head);

  layout->addWidget(new WrappedText(
      L10n::desktopCloseBody(),
      [] {
        TextStyle style = DS::body();
        style.color = Palette::textSecondary();
        return style;
      },
      WrappedText::unlimited, Qt::AlignLeading, this));

  _tick = new TickLine(L10n::desktopCloseRemember(), _remember, this);
  _tick->setObjectName(QStringLiteral("remember"));
  connect(_tick, &TickLine::toggled, this, [this](bool on) { _remember = on; });
  layout->addWidget(_tick);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  DButton::Options quit;
  quit.label = L10n::desktopTrayQuit();
  quit.onTap = [this] { answer(false); };
  quit.icon = QStringLiteral("power_settings_new");
  quit.kind = DButtonKind::plain;
  quit.expand = true;
  auto* quitButton = new DButton(quit, this);
  quitButton->setObjectName(QStringLiteral("quit"));
  DButton::Options tray;
  tray.label = L10n::desktopCloseToTray();
  tray.onTap = [this] { answer(true); };
  tray.shortcut = QStringLiteral("↵");
  tray.kind = DButtonKind::primary;
  tray.expand = true;
  auto* trayButton = new DButton(tray, this);
  trayButton->setObjectName(QStringLiteral("toTray"));
  buttons->addWidget(quitButton, 1);
  buttons->addWidget(trayButton, 1);
  layout->addSpacing(4);
  layout->addLayout(buttons);
}

void CloseChoice::setRemember(bool remember) {
  _tick->setChecked(remember);
}

void CloseChoice::answer(bool toTray) {
  if (_remember) {
    DesktopSettings::setCloseAsked(true);
    DesktopSettings::setCloseToTray(toTray);
  }
  closeDesktopDialog(this, toTray);
}

void CloseChoice::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    answer(true);
    return;
  }
  QWidget::keyPressEvent(event);
}

QCoro::Task<std::optional<bool>> askCloseChoice(QWidget* context) {
  co_return co_await showDesktopDialog<bool>(context, new CloseChoice, CloseChoice::width);
}

}  // namespace zelmor
