#include "ui/desktop/app_entry.h"

#include <qcoro/qcorotask.h>
#include <QApplication>
#include <QByteArray>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "core/app_startup.h"
#include "core/platform/package_info.h"
#include "ui/app_theme.h"
#include "ui/desktop/run_desktop.h"
#include "ui/desktop/system/desktop_window.h"
#include "ui/desktop/system/portal_appearance.h"
#include "ui/fonts.h"

namespace zelmor {

namespace {

// Qt ends the process with abort() on a fatal error, as when no display can be opened or a window
// cannot be made. While the app starts, such an error becomes one line on standard error and exit
// code 1 instead. While the application object is made, Qt's other messages (the platform
// plug-in's complaints that lead to the fatal one) are held back, so a failed start says one
// thing; they are passed on when it succeeds.
class StartGuard {
public:
  enum class Phase { display, window };

  StartGuard() { _previous = qInstallMessageHandler(&StartGuard::handle); }
  ~StartGuard() { release(); }
  StartGuard(const StartGuard&) = delete;
  StartGuard& operator=(const StartGuard&) = delete;

  // The application object exists: messages go out again as they come.
  void displayOpened() {
    std::vector<Held> held;
    {
      const std::lock_guard lock(_mutex);
      _phase = Phase::window;
      held.swap(_held);
    }
    for (const Held& message : held) {
      const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
      _previous(message.type, context, message.text);
    }
  }

  // The window stands and the event loop runs: Qt's own handling again.
  void release() {
    if (!_previous) return;
    displayOpened();
    qInstallMessageHandler(_previous);
    _previous = nullptr;
  }

private:
  struct Held {
    QtMsgType type;
    QByteArray category;
    QString text;
  };

  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    std::unique_lock lock(_mutex);
    if (type == QtFatalMsg) {
      const QByteArray detail = text.section(QLatin1Char('\n'), 0, 0).toUtf8();
      if (_phase == Phase::display)
        std::fprintf(stderr, "zelmor: cannot start: no display could be opened\n");
      else
        std::fprintf(stderr, "zelmor: cannot start: %s\n", detail.constData());
      std::fflush(stderr);
      std::_Exit(1);
    }
    if (_phase == Phase::display) {
      _held.push_back({type, QByteArray(context.category ? context.category : ""), text});
      return;
    }
    const QtMessageHandler previous = _previous;
    lock.unlock();
    previous(type, context, text);
  }

  static inline std::mutex _mutex;
  static inline QtMessageHandler _previous = nullptr;
  static inline Phase _phase = Phase::display;
  static inline std::vector<Held> _held;
};

}  // namespace

int appMain(const QStringList& arguments, const AppHooks& hooks) {
  StartGuard guard;
  // The arguments are the runner's: Qt sees only the program's name, so it strips nothing.
  static char programName[] = "zelmor_vpn";
  static char* qtArgv[] = {programName, nullptr};
  static int qtArgc = 1;
  QApplication application(qtArgc, qtArgv);
  guard.displayOpened();
  QApplication::setApplicationName(QStringLiteral("Zelmor VPN"));
  QApplication::setApplicationVersion(PackageInfo::version());
  Fonts::install();

  // The system's brightness and reduced motion, read before the theme is first applied.
  PortalAppearance appearance;
  Appearance::install(&appearance);

  if (hooks.started) hooks.started(&activateDesktop);

  std::vector<StartupLoader> loaders = AppStartup::coreLoaders();
  AppStartup::insertAfter(loaders, QStringLiteral("AppLanguage"),
                          {QStringLiteral("AppTheme"), [] { return AppTheme::load(); }});
  try {
    QCoro::waitFor(AppStartup::run(arguments, std::move(loaders)));
  } catch (const StartupFailed& failure) {
    // Logged already; no window opens.
    std::fprintf(stderr, "zelmor: %s\n", failure.what());
    Appearance::install(nullptr);
    return 1;
  }
  // Runs once the event loop turns, after the window was made.
  QMetaObject::invokeMethod(
      &application,
      [&guard] {
        guard.release();
        if (!DesktopWindow::instance().window()) {
          std::fprintf(stderr, "zelmor: cannot start: the window cannot be made\n");
          QCoreApplication::exit(1);
        }
      },
      Qt::QueuedConnection);
  const int exitCode = runDesktop(arguments.contains(QStringLiteral("--tray")));
  Appearance::install(nullptr);
  return exitCode;
}

}  // namespace zelmor
