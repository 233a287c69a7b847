#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QKeySequence;
class QShortcut;
class QWidget;

namespace zelmor {

// The window-wide keys of the shell, live while the focus is inside it: Ctrl+K and Ctrl+F open the
// command palette, Ctrl+1 to Ctrl+6 show the pages in order (the digits of the main keyboard,
// never the keypad), Ctrl+comma the settings, Ctrl+Q quits and Ctrl+R reconnects with the source
// "retry". Each takes Ctrl alone: with Shift, Alt or the Windows key held nothing happens. A held
// key repeats its action.
class ShellShortcuts : public QObject {
  Q_OBJECT

public:
  explicit ShellShortcuts(QWidget* shell);

  // Whether a key event with these modifiers may run a shell key.
  static bool accepts(Qt::KeyboardModifiers modifiers);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void add(const QKeySequence& keys, std::function<void()> action);

  QWidget* _shell;
  // The modifiers of the key event being matched now: the shortcut's signal does not carry them.
  Qt::KeyboardModifiers _modifiers;
};

}  // namespace zelmor
