/*
 * Binds keys to actions through QShortcut and lets an action run only if the modifiers of its key
 * event pass a check. An event filter on the whole application notes those modifiers as the event
 * goes by, then the shortcut fires and its handler tests them. The filter has to see the event
 * before the shortcut is matched.
 */
#include "ui/desktop/shell/shell_shortcuts.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QShortcut>
#include <QWidget>

#include "core/runtime/tasks.h"
#include "core/vpn/connection_controller.h"
#include "ui/desktop/desktop_nav.h"
#include "ui/desktop/desktop_scope.h"
#include "ui/desktop/shell/palette_opener.h"
#include "ui/desktop/system/desktop_window.h"

namespace zelmor {

ShellShortcuts::ShellShortcuts(QWidget* shell) : QObject(shell), _shell(shell) {
  // Every shortcut is matched on a key event that passes through the application first.
  QCoreApplication::instance()->installEventFilter(this);
  add(QKeySequence(Qt::CTRL | Qt::Key_K), [this] { PaletteOpener::open(_shell); });
  add(QKeySequence(Qt::CTRL | Qt::Key_F), [this] { PaletteOpener::open(_shell); });
  add(QKeySequence(Qt::CTRL | Qt::Key_Comma), [] { DesktopNav::go(DesktopPage::settings); });
  add(QKeySequence(Qt::CTRL | Qt::Key_Q), [] { spawn(DesktopWindow::instance().quit()); });
  // The key codes of the digits are consecutive, so index 0 gives Ctrl+1 and index 5 gives Ctrl+6.
  // This holds for up to nine pages.
  for (std::size_t i = 0; i < allDesktopPages.size(); ++i) {
    const DesktopPage page = allDesktopPages[i];
    add(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + static_cast<int>(i))),
        [page] { DesktopNav::go(page); });
  }
  add(QKeySequence(Qt::CTRL | Qt::Key_R), [this] {
    // The controller ignores it while a run is busy.
    spawn(DesktopScope::of(_shell).controller().connect(nullptr, QStringLiteral("retry")));
  });
}

bool ShellShortcuts::accepts(Qt::KeyboardModifiers modifiers) {
  // The keypad's digits are other keys than the main keyboard's, though shortcuts match both.
  const Qt::KeyboardModifiers others =
      Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier | Qt::KeypadModifier;
  // Ctrl+K passes; Ctrl+Shift+K and Ctrl with a keypad digit do not.
  return (modifiers & Qt::ControlModifier) && !(modifiers & others);
}

void ShellShortcuts::add(const QKeySequence& keys, std::function<void()> action) {
  auto* shortcut = new QShortcut(keys, _shell);
  shortcut->setContext(Qt::WidgetWithChildrenShortcut);
  shortcut->setAutoRepeat(true);
  connect(shortcut, &QShortcut::activated, this, [this, action = std::move(action)] {
    if (accepts(_modifiers)) action();
  });
}

bool ShellShortcuts::eventFilter(QObject*, QEvent* event) {
  // Qt sends ShortcutOverride before it matches shortcuts, which is what makes the noted modifiers
  // current when the handler runs.
  if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
    _modifiers = static_cast<QKeyEvent*>(event)->modifiers();
  // Returning true would swallow the event for the whole application.
  return false;
}

}  // namespace zelmor
