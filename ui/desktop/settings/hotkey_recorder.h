#pragma once

#include <QKeyEvent>
#include <QWidget>
#include <optional>

#include "core/runtime/timer.h"

namespace zelmor {

class StyledText;

// The dialog content that records a new hot key: it takes the keyboard, shows "press keys" and
// then the combination, and closes 350 ms after the first accepted combination with the one shown
// then. Esc closes it without one. Only key-downs of the letters and digits of the main keyboard
// with at least one modifier count (Shift alone does not); the modifiers are written in the order
// ctrl, alt, shift, win.
class HotkeyRecorder : public QWidget {
  Q_OBJECT

public:
  static constexpr int width = 380;
  static constexpr Clock::Duration closeDelay = std::chrono::milliseconds(350);

  explicit HotkeyRecorder(QWidget* parent = nullptr);

  // The combination a key event gives ("ctrl+shift+k"), none when it records nothing.
  static std::optional<QString> comboOf(const QKeyEvent& event);
  std::optional<QString> combo() const { return _combo; }

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

private:
  std::optional<QString> _combo;
  StyledText* _shown;
  Timer _close;
};

}  // namespace zelmor
