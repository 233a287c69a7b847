/*
 * Serves the notification interface from a worker thread, so a test thread blocked on a D-Bus call
 * still gets its answer. The slots run on that thread, while the test reads the records and sends
 * signals from its own; the mutex covers the records they share. Construction and destruction use
 * blocking calls into the worker, so registration is settled before the constructor returns and
 * undone before the thread stops.
 */
#include "tests/ui/desktop/system/fake_notification_server.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMetaObject>
#include <QMutexLocker>
#include <atomic>

namespace zelmor::testing {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");

QString nextConnectionName() {
  static std::atomic<int> count{0};
  return QStringLiteral("zelmor-fake-notifications-%1").arg(++count);
}

}  // namespace

FakeNotificationServer::FakeNotificationServer(const QString& busAddress, QStringList capabilities)
    : _connectionName(nextConnectionName()), _capabilities(std::move(capabilities)) {
  _thread.start();
  moveToThread(&_thread);
  QMetaObject::invokeMethod(
      this,
      [this, busAddress] {
        QDBusConnection connection = QDBusConnection::connectToBus(busAddress, _connectionName);
        // The object is exported before the name is claimed, so a client that sees the name finds
        // the object there.
        _serving = connection.isConnected() &&
                   connection.registerObject(path, this, QDBusConnection::ExportAllSlots) &&
                   connection.registerService(service);
      },
      Qt::BlockingQueuedConnection);
}

FakeNotificationServer::~FakeNotificationServer() {
  QThread* owner = QThread::currentThread();
  QMetaObject::invokeMethod(
      this,
      [this, owner] {
        QDBusConnection connection(_connectionName);
        connection.unregisterObject(path);
        connection.unregisterService(service);
        QDBusConnection::disconnectFromBus(_connectionName);
        // Only the thread an object lives on can move it away, so this runs here, before that
        // thread ends.
        moveToThread(owner);
      },
      Qt::BlockingQueuedConnection);
  _thread.quit();
  _thread.wait();
}

QList<FakeNotificationServer::Notification> FakeNotificationServer::notifications() const {
  QMutexLocker lock(&_mutex);
  return _notifications;
}

void FakeNotificationServer::emitSignal(const QString& name, const QVariantList& arguments) {
  QDBusMessage signal = QDBusMessage::createSignal(path, service, name);
  signal.setArguments(arguments);
  QDBusConnection(_connectionName).send(signal);
}

void FakeNotificationServer::invokeAction(uint id, const QString& key) {
  emitSignal(QStringLiteral("ActionInvoked"), {id, key});
}

void FakeNotificationServer::close(uint id) {
  // The cast keeps the second argument unsigned like the id; a plain int would change the signal's
  // D-Bus signature.
  emitSignal(QStringLiteral("NotificationClosed"), {id, uint(2)});
}

QStringList FakeNotificationServer::GetCapabilities() {
  return _capabilities;
}

uint FakeNotificationServer::Notify(const QString& appName, uint, const QString&, const QString& summary,
                                    const QString& body, const QStringList& actions, const QVariantMap&,
                                    int) {
  QMutexLocker lock(&_mutex);
  // The first id is 41. The id to replace is ignored, so each call adds a record.
  const uint id = ++_nextId;
  _notifications.append(Notification{id, appName, summary, body, actions});
  return id;
}

void FakeNotificationServer::CloseNotification(uint id) {
  close(id);
}

QString FakeNotificationServer::GetServerInformation(QString& vendor, QString& version,
                                                     QString& specVersion) {
  // Qt sends the return value first, then the reference parameters in order, as the reply's four
  // strings.
  vendor = QStringLiteral("zelmor-tests");
  version = QStringLiteral("1");
  specVersion = QStringLiteral("1.2");
  return QStringLiteral("fake");
}

}  // namespace zelmor::testing
