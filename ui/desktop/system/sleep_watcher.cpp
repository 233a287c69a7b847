/*
 * Turns logind's PrepareForSleep into `resumed`: it arrives with true before sleep and with false
 * after waking, and only the latter is passed on.
 */
#include "ui/desktop/system/sleep_watcher.h"

namespace zelmor {

SleepWatcher::SleepWatcher(QDBusConnection bus, QObject* parent) : QObject(parent) {
  if (!bus.isConnected()) return;
  bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
              QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
              SLOT(onPrepareForSleep(bool)));
}

void SleepWatcher::onPrepareForSleep(bool sleeping) {
  if (!sleeping) emit resumed();
}

}  // namespace zelmor
