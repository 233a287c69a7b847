#pragma once

#include <QList>
#include <QWidget>

#include "ui/desktop/desktop_page.h"

namespace zelmor {

class HotkeyTip;
class NavItem;

// The shell's left pane, 232 wide: an item for each page in order, a hairline before support,
// then free space and the hot-key tip. Its items are rebuilt whenever the shown page changes.
class NavigationPane : public QWidget {
  Q_OBJECT

public:
  static constexpr int paneWidth = 232;

  explicit NavigationPane(QWidget* parent = nullptr);

  NavItem* item(DesktopPage page) const;
  HotkeyTip* hotkeyTip() const { return _tip; }

private:
  void rebuild();

  QList<NavItem*> _items;
  HotkeyTip* _tip;
};

}  // namespace zelmor
