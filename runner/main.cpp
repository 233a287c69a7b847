// zelmor_vpn: the program the user starts (also at sign-in, with "--tray"). One instance runs per
// user; a second start only asks it to show its window and ends.
#include <QApplication>
#include <QCoreApplication>
#include <cstdio>

#include "runner/app_icon.h"
#include "runner/command_line.h"
#include "runner/show_listener.h"
#include "runner/show_request.h"
#include "runner/single_instance.h"
#include "runner/theme_variant.h"
#include "ui/appearance.h"
#include "ui/desktop/app_entry.h"

namespace {

const QString trayArgument = QStringLiteral("--tray");

}  // namespace

int main(int argc, char** argv) {
  // Read before Qt could strip anything from them.
  const QStringList arguments = zelmor::CommandLine::arguments(argc, argv);

  zelmor::SingleInstance instance;
  const zelmor::SingleInstance::Role role = instance.claim();
  if (role == zelmor::SingleInstance::Role::second) {
    // Decided before any GUI object exists: a second start never opens the display.
    if (!arguments.contains(trayArgument)) {
      QCoreApplication application(argc, argv);
      zelmor::ShowRequest::send(instance.socketPath());
    }
    return 0;
  }
  if (role == zelmor::SingleInstance::Role::unguarded)
    std::fprintf(stderr, "zelmor: starting without the single-instance lock: %s\n",
                 qPrintable(instance.problem()));

  zelmor::AppHooks hooks;
  hooks.started = [&instance, role](std::function<void()> activate) {
    QApplication::setWindowIcon(zelmor::AppIcon::make());
    // Both go with the application object.
    new zelmor::ThemeVariant(zelmor::Appearance::current(), qApp);
    if (role != zelmor::SingleInstance::Role::first) return;
    auto* listener = new zelmor::ShowListener(qApp);
    QObject::connect(listener, &zelmor::ShowListener::showRequested, listener, std::move(activate));
    if (!listener->listen(instance.socketPath()))
      std::fprintf(stderr, "zelmor: a second start cannot reach this instance: %s\n",
                   qPrintable(listener->errorString()));
  };
  return zelmor::appMain(arguments, hooks);
}
