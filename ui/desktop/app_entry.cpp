#include "ui/desktop/app_entry.h"

#include <qcoro/qcorotask.h>
#include <QApplication>
#include <cstdio>

#include "core/app_startup.h"
#include "core/platform/package_info.h"
#include "ui/app_theme.h"
#include "ui/desktop/run_desktop.h"
#include "ui/desktop/system/portal_appearance.h"
#include "ui/fonts.h"

namespace zelmor {

int appMain(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Zelmor VPN"));
  QApplication::setApplicationVersion(PackageInfo::version());
  Fonts::install();

  // The system's brightness and reduced motion, read before the theme is first applied.
  PortalAppearance appearance;
  Appearance::install(&appearance);

  const QStringList arguments = QApplication::arguments().mid(1);
  std::vector<StartupLoader> loaders = AppStartup::coreLoaders();
  AppStartup::insertAfter(loaders, QStringLiteral("AppLanguage"),
                          {QStringLiteral("AppTheme"), [] { return AppTheme::load(); }});
  try {
    QCoro::waitFor(AppStartup::run(arguments, std::move(loaders)));
  } catch (const StartupFailed& failure) {
    // Logged already; no window opens.
    std::fprintf(stderr, "zelmor: %s\n", failure.what());
    return 1;
  }
  const int exitCode = runDesktop(arguments.contains(QStringLiteral("--tray")));
  Appearance::install(nullptr);
  return exitCode;
}

}  // namespace zelmor
