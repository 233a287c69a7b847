/*
 * Records a key combination for a dialog and closes it with the result. keyPressEvent() passes
 * each press to comboOf(), which either rejects it or writes it as text; an accepted one is kept
 * in `_combo`, shown in the box and starts the closing timer. The dialog gets its result from
 * closeDesktopDialog(), with no value when Esc ended it.
 */
#include "ui/desktop/settings/hotkey_recorder.h"

#include <QVBoxLayout>

#include "core/desktop_settings.h"
#include "l10n/l10n.h"
#include "ui/desktop/dialogs/show_desktop_dialog.h"
#include "ui/desktop/kit/d_card.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/kbd.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/palette.h"

namespace zelmor {

namespace {

// The letter or digit of the key code; none for any other key. The code, not the text: with Ctrl
// held the text is a control character, and other layouts still give the Latin key's code.
std::optional<QChar> keyLetter(const QKeyEvent& event) {
  // The keypad's digits have the same key codes as those of the main row, and only this modifier
  // tells them apart.
  if (event.modifiers() & Qt::KeypadModifier) return std::nullopt;
  const int key = event.key();
  // Key_C is 2 after Key_A, which gives 'c'.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return QChar(u'a' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return QChar(u'0' + (key - Qt::Key_0));
  return std::nullopt;
}

}  // namespace

// The timer's callback reads `_combo` when it fires, not when it is set up, so a later combination
// replaces an earlier one.
HotkeyRecorder::HotkeyRecorder(QWidget* parent)
    : QWidget(parent),
      _close([this] { closeDesktopDialog(this, _combo ? std::optional<QVariant>(*_combo) : std::nullopt); }) {
  setFocusPolicy(Qt::StrongFocus);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 22, 24, 22);
  column->setSpacing(14);
  auto* title = new StyledText(L10n::desktopSettingsToggleHotkey(), [] {
    TextStyle style = DS::title();
    style.size = 17;
    return style;
  });
  column->addWidget(title);
  _shown = new StyledText(L10n::desktopSettingsPressKeys(), [] {
    TextStyle style = DS::body();
    style.size = 16;
    style.weight = 600;
    return style;
  });
  auto* box = new QWidget;
  box->setFixedHeight(48);
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(14, 0, 14, 0);
  boxLayout->addWidget(_shown, 0, Qt::AlignCenter);
  column->addWidget(new DCard(box, QMargins(0, 0, 0, 0), &Palette::elevated));
  column->addWidget(new Kbd(QStringLiteral("Esc"), false), 0, Qt::AlignHCenter);
}

std::optional<QString> HotkeyRecorder::comboOf(const QKeyEvent& event) {
  if (event.type() != QEvent::KeyPress || event.isAutoRepeat()) return std::nullopt;
  const std::optional<QChar> letter = keyLetter(event);
  if (!letter) return std::nullopt;
  const Qt::KeyboardModifiers held = event.modifiers();
  QStringList parts;
  if (held & Qt::ControlModifier) parts << QStringLiteral("ctrl");
  if (held & Qt::AltModifier) parts << QStringLiteral("alt");
  if (held & Qt::ShiftModifier) parts << QStringLiteral("shift");
  if (held & Qt::MetaModifier) parts << QStringLiteral("win");
  // A bare key or one with Shift is ordinary typing and can't serve as a hot key. Ctrl+Shift+K
  // passes with {ctrl, shift} and becomes "ctrl+shift+k".
  if (parts.isEmpty() || parts == QStringList{QStringLiteral("shift")}) return std::nullopt;
  parts << QString(*letter);
  return parts.join(u'+');
}

void HotkeyRecorder::keyPressEvent(QKeyEvent* event) {
  // Every press is accepted, even one that records nothing, so that it doesn't travel on to the
  // parent widgets.
  event->accept();
  if (event->isAutoRepeat()) return;
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    // The timer is stopped first, or it could close the dialog a second time with a combination.
    _close.stop();
    closeDesktopDialog(this);
    return;
  }
  const std::optional<QString> combo = comboOf(*event);
  if (!combo) return;
  // Read before `_combo` is set. With Ctrl+K at 0 ms and Ctrl+L at 200 ms, the timer isn't
  // restarted and the dialog closes at 350 ms with "ctrl+l".
  const bool first = !_combo;
  _combo = combo;
  _shown->setText(DesktopSettings::labelOf(*combo));
  // The dialog closes once, 350 ms after the first combination, with the one shown then.
  if (first) _close.start(closeDelay);
}

void HotkeyRecorder::keyReleaseEvent(QKeyEvent* event) {
  event->accept();
}

}  // namespace zelmor
