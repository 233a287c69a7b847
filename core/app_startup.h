#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>
#include <vector>

namespace zelmor {

// One store's loader as start-up runs it: a name for the log and the call that starts it.
struct StartupLoader {
  QString name;
  std::function<QCoro::Task<>()> start;
};

// A loader threw: start-up stops before any window opens.
struct StartupFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The app's start-up up to the desktop: the one sequence both the desktop entry point and the
// headless command run, so the two cannot drift apart.
class AppStartup {
public:
  // The core stores' loaders in the order they start. The UI adds its own (the theme) with
  // `insertAfter` before handing the list to `run`.
  static std::vector<StartupLoader> coreLoaders();
  // Inserts `loader` right after the loader named `after` (at the end when there is none).
  static void insertAfter(std::vector<StartupLoader>& loaders, const QString& after, StartupLoader loader);

  // Opens the preferences and the app configuration, starts every loader before awaiting any,
  // waits for all of them, then opens the app log with the start header, loads analytics and
  // notes the launch. Lines logged before the log opens are written right after its header.
  // When a loader threw, the others still finish; the first failure is logged and thrown as
  // `StartupFailed`, and neither analytics nor the launch note runs.
  static QCoro::Task<> run(QStringList arguments, std::vector<StartupLoader> loaders);

  // "Zelmor <version> (<build>), <OS version>, locale <locale>, args [a, b], release".
  static QString header(const QStringList& arguments);
};

}  // namespace zelmor
