#pragma once

#include <QObject>

class QWindow;

namespace zelmor {

class Appearance;

// Lets the window manager draw the app's windows in the system's light or dark style: the X11
// property _GTK_THEME_VARIANT ("dark" or "light") on each top-level window as soon as its X11
// window exists, and again on every change of the system's appearance. Off X11 it does nothing.
class ThemeVariant : public QObject {
  Q_OBJECT

public:
  // Follows `appearance`, which must outlive this object.
  explicit ThemeVariant(Appearance& appearance, QObject* parent = nullptr);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void _applyAll();
  void _apply(QWindow* window);

  Appearance& _appearance;
};

}  // namespace zelmor
