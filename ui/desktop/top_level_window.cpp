/*
 * Sets the window's object name, its title and a starting size of 1100 by 720.
 */
#include "ui/desktop/top_level_window.h"

namespace zelmor {

TopLevelWindow::TopLevelWindow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("topLevelWindow"));
  setWindowTitle(QStringLiteral("Zelmor VPN"));
  resize(1100, 720);
}

}  // namespace zelmor
