#pragma once

#include <QDBusContext>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

namespace zelmor::testing {

// A notification server (org.freedesktop.Notifications) on a bus of the test's own: it records
// every Notify, answers with increasing ids and lists the capabilities the test gives it; the test
// makes it send ActionInvoked and NotificationClosed. It serves on a thread of its own, so the
// code under test may wait for it on the test's thread.
class FakeNotificationServer : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
  struct Notification {
    uint id = 0;
    QString appName;
    QString summary;
    QString body;
    QStringList actions;
  };

  FakeNotificationServer(const QString& busAddress, QStringList capabilities);
  ~FakeNotificationServer() override;

  bool isServing() const { return _serving; }
  QList<Notification> notifications() const;
  void invokeAction(uint id, const QString& key);
  void close(uint id);

public slots:
  QStringList GetCapabilities();
  uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
  void CloseNotification(uint id);
  QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

private:
  void emitSignal(const QString& name, const QVariantList& arguments);

  QThread _thread;
  QString _connectionName;
  bool _serving = false;
  const QStringList _capabilities;
  mutable QMutex _mutex;  // guards the records
  QList<Notification> _notifications;
  uint _nextId = 40;
};

}  // namespace zelmor::testing
