// zelmor-core: drives the core library from the command line, for people and end-to-end tests.
//   zelmor-core log <text>...   writes <text> to the app log (with its start header)
#include <QCoreApplication>
#include <QStringList>
#include <QSysInfo>
#include <cstdio>

#include "core/app_info.h"
#include "core/app_log.h"
#include "core/guarded_application.h"
#include "core/platform/platform_locale.h"

namespace {

int usage() {
  std::fputs("usage: zelmor-core log <text>...\n", stderr);
  return 2;
}

int logCommand(const QStringList& arguments, const QStringList& text) {
  using zelmor::AppInfo;
  using zelmor::AppLog;
  AppInfo::load();
  AppLog::init(QStringLiteral("Zelmor %1 (%2), %3, locale %4, args [%5], release")
                   .arg(AppInfo::version(), AppInfo::build(), QSysInfo::prettyProductName(),
                        zelmor::PlatformLocale::name(), arguments.join(QStringLiteral(", "))));
  if (!AppLog::isOn()) {
    std::fprintf(stderr, "zelmor-core: cannot open the app log in %s\n",
                 qPrintable(AppLog::folderForEnvironment()));
    return 1;
  }
  AppLog::log(QStringLiteral("cli"), text.join(QLatin1Char(' ')));
  std::printf("%s\n", qPrintable(AppLog::path()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  zelmor::GuardedApplication<QCoreApplication> application(argc, argv);
  const QStringList arguments = application.arguments().mid(1);
  if (arguments.size() >= 2 && arguments.first() == QStringLiteral("log"))
    return logCommand(arguments, arguments.mid(1));
  return usage();
}
