#include "ui/desktop/app_entry.h"

#include <QApplication>

#include "core/platform/package_info.h"
#include "ui/desktop/top_level_window.h"
#include "ui/fonts.h"

namespace zelmor {

int appMain(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Zelmor VPN"));
  QApplication::setApplicationVersion(PackageInfo::version());
  Fonts::install();

  TopLevelWindow window;
  window.show();
  return QApplication::exec();
}

}  // namespace zelmor
