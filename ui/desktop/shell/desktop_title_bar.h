#pragma once

#include <QWidget>
#include <functional>

namespace zelmor {

class UpdatePill;
class WindowButtons;

// The app's own title bar, 40 high (the system's is hidden): the happy mascot and the word
// "Zelmor" at the start, in an area that moves the window when dragged and maximises or restores
// it on a double click; then the update pill and the window buttons. The update-required screen
// uses it as well.
class DesktopTitleBar : public QWidget {
  Q_OBJECT

public:
  static constexpr int barHeight = 40;

  // `onUpdate` installs a ready update (the pill's tap).
  explicit DesktopTitleBar(std::function<void()> onUpdate, QWidget* parent = nullptr);

  UpdatePill* updatePill() const { return _pill; }
  WindowButtons* windowButtons() const { return _buttons; }
  // The area that moves the window.
  QWidget* dragArea() const { return _drag; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QWidget* _drag;
  UpdatePill* _pill;
  WindowButtons* _buttons;
};

}  // namespace zelmor
