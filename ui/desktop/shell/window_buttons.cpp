/*
 * Builds the caption buttons as one row without margins or gaps and sends their taps to the shared
 * DesktopWindow. The buttons are children of this widget and are deleted with it.
 */
#include "ui/desktop/shell/window_buttons.h"

#include <QHBoxLayout>

#include "core/runtime/tasks.h"
#include "ui/desktop/shell/caption_button.h"
#include "ui/desktop/system/desktop_window.h"

namespace zelmor {

WindowButtons::WindowButtons(bool maximize, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("windowButtons"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  _minimize = new CaptionButton(
      QStringLiteral("remove"), [] { DesktopWindow::instance().minimize(); }, false, 16, this);
  _minimize->setObjectName(QStringLiteral("minimizeButton"));
  row->addWidget(_minimize);
  // Added between the other two because the row keeps the order of insertion. When it is left out,
  // _maximize stays null, so users of maximizeButton() must check it.
  if (maximize) {
    _maximize = new CaptionButton(
        QStringLiteral("crop_square"), [] { DesktopWindow::instance().toggleMaximize(); }, false, 14, this);
    _maximize->setObjectName(QStringLiteral("maximizeButton"));
    row->addWidget(_maximize);
  }
  // The result of close() is handed to spawn(), unlike the plain calls of the other buttons.
  _close = new CaptionButton(
      QStringLiteral("close"), [] { spawn(DesktopWindow::instance().close()); }, true, 16, this);
  _close->setObjectName(QStringLiteral("closeButton"));
  row->addWidget(_close);
}

}  // namespace zelmor
