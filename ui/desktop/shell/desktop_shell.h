#pragma once

#include <QWidget>
#include <functional>

namespace zelmor {

class DesktopTitleBar;
class NavigationPane;
class PageArea;
class ShellShortcuts;

// The frame of the application window in app mode: the title bar across the top, the navigation
// pane on the left and the page area, with the shown page above the status line, on the right. It
// owns the window-wide keys and takes the focus when it is first shown, so they work whenever the
// focus is inside it. Needs the desktop scope above it.
class DesktopShell : public QWidget {
  Q_OBJECT

public:
  // `onUpdate` installs a ready update (the title bar's pill).
  explicit DesktopShell(std::function<void()> onUpdate, QWidget* parent = nullptr);

  DesktopTitleBar* titleBar() const { return _titleBar; }
  NavigationPane* navigationPane() const { return _pane; }
  PageArea* pageArea() const { return _area; }

  // The window's background behind the shell: the pane tint under a backdrop effect, else opaque.
  static QColor windowBackground();

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  DesktopTitleBar* _titleBar;
  NavigationPane* _pane;
  PageArea* _area;
  ShellShortcuts* _shortcuts;
  bool _focused = false;
};

}  // namespace zelmor
