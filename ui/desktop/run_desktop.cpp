#include "ui/desktop/run_desktop.h"

#include <QApplication>
#include <QDBusConnection>
#include <QVBoxLayout>
#include <QWidget>

#include "core/platform/preferences.h"
#include "ui/desktop/desktop_app.h"
#include "ui/desktop/system/desktop_window.h"
#include "ui/desktop/system/sleep_watcher.h"

namespace zelmor {

DesktopStart desktopStartOf(bool startedFromTray) {
  const bool passed = Preferences::boolValue(QStringLiteral("isOnboardingPassed")).value_or(false);
  return {startedFromTray && passed, !passed};
}

DesktopApp* startDesktop(bool startedFromTray) {
  const DesktopStart start = desktopStartOf(startedFromTray);
  // The one top-level widget; the root view fills it, and dialogs lie over the root.
  auto* window = new QWidget();
  window->setObjectName(QStringLiteral("desktopWindow"));
  DesktopWindow::instance().init(window, start.hidden, start.wizard);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  // The window's limits are the window controller's, per form: the layout sets none.
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  auto* app = new DesktopApp(window);
  layout->addWidget(app);
  return app;
}

int runDesktop(bool startedFromTray) {
  DesktopApp* app = startDesktop(startedFromTray);
  SleepWatcher sleep(QDBusConnection::systemBus());
  QObject::connect(&sleep, &SleepWatcher::resumed, app, &DesktopApp::resumed);
  return QApplication::exec();
}

void activateDesktop() {
  DesktopWindow& window = DesktopWindow::instance();
  if (!window.window()) return;
  window.showApp();
}

}  // namespace zelmor
