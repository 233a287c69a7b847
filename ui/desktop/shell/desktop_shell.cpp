/*
 * Assembles the window frame and paints the background that its children stand on. The title bar
 * keeps its own height, while the row below takes the rest and gives the spare width to the page
 * area.
 */
#include "ui/desktop/shell/desktop_shell.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/desktop/kit/ds.h"
#include "ui/desktop/shell/desktop_title_bar.h"
#include "ui/desktop/shell/navigation_pane.h"
#include "ui/desktop/shell/page_area.h"
#include "ui/desktop/shell/shell_shortcuts.h"
#include "ui/desktop/system/desktop_window.h"
#include "ui/palette.h"

namespace zelmor {

DesktopShell::DesktopShell(std::function<void()> onUpdate, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("desktopShell"));
  // Lets the shell hold the focus itself, taken on a click or by `setFocus`, but not by Tab.
  setFocusPolicy(Qt::ClickFocus);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _titleBar = new DesktopTitleBar(std::move(onUpdate), this);
  column->addWidget(_titleBar);
  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  _pane = new NavigationPane(this);
  row->addWidget(_pane);
  _area = new PageArea(this);
  row->addWidget(_area, 1);
  column->addLayout(row, 1);
  _shortcuts = new ShellShortcuts(this);
}

QColor DesktopShell::windowBackground() {
  if (DesktopWindow::instance().backdrop()) return DS::paneTint();
  // Both colours have full alpha, for the case where no backdrop fills in behind.
  return Palette::pick(0xFFEFF0F5, 0xFF0B0E1A);
}

void DesktopShell::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), windowBackground());
}

void DesktopShell::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Show events come again whenever the window is shown after being hidden; without the flag, each
  // would pull the focus away from the page.
  if (_focused) return;
  _focused = true;
  setFocus(Qt::OtherFocusReason);
}

}  // namespace zelmor
