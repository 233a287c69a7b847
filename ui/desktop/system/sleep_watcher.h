#pragma once

#include <QDBusConnection>
#include <QObject>

namespace zelmor {

// Tells when the machine wakes from sleep: logind's PrepareForSleep(false) on the system bus.
// Without a bus or logind it stays silent.
class SleepWatcher : public QObject {
  Q_OBJECT

public:
  explicit SleepWatcher(QDBusConnection bus, QObject* parent = nullptr);

signals:
  void resumed();

private slots:
  void onPrepareForSleep(bool sleeping);
};

}  // namespace zelmor
