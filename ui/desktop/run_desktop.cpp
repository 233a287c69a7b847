#include "ui/desktop/run_desktop.h"

#include <QApplication>

#include "ui/desktop/top_level_window.h"

namespace zelmor {

int runDesktop(bool startInTray) {
  Q_UNUSED(startInTray);
  TopLevelWindow window;
  window.show();
  return QApplication::exec();
}

}  // namespace zelmor
