/*
 * Answers settings reads and sends change signals as a desktop portal on a test bus, from a worker
 * thread, so the test thread may block on a read. The test fills the store with set() and picks
 * the kind of reply with setAnswer(); ReadAll, running on the worker, uses both under the mutex.
 * The constructor waits for the worker, so the outcome of the registration is known when it
 * returns.
 */
#include "tests/ui/desktop/system/fake_portal.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMetaObject>
#include <QMutexLocker>
#include <atomic>

namespace zelmor::testing {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

QString nextConnectionName() {
  // Qt hands back the existing connection when a name is reused, so each fake takes its own.
  static std::atomic<int> count{0};
  return QStringLiteral("zelmor-fake-portal-%1").arg(++count);
}

}  // namespace

FakePortal::FakePortal(const QString& busAddress) : _connectionName(nextConnectionName()) {
  _thread.start();
  moveToThread(&_thread);
  QMetaObject::invokeMethod(
      this, [this, busAddress] { serve(busAddress); }, Qt::BlockingQueuedConnection);
}

FakePortal::~FakePortal() {
  QThread* owner = QThread::currentThread();
  QMetaObject::invokeMethod(
      this,
      [this, owner] {
        QDBusConnection connection(_connectionName);
        connection.unregisterObject(portalPath);
        connection.unregisterService(portalService);
        QDBusConnection::disconnectFromBus(_connectionName);
        moveToThread(owner);  // destroyed where it was made
      },
      Qt::BlockingQueuedConnection);
  _thread.quit();
  _thread.wait();
}

void FakePortal::serve(const QString& busAddress) {
  QDBusConnection connection = QDBusConnection::connectToBus(busAddress, _connectionName);
  _serving = connection.isConnected() &&
             connection.registerObject(portalPath, this, QDBusConnection::ExportAllSlots) &&
             connection.registerService(portalService);
}

void FakePortal::set(const QString& nameSpace, const QString& key, const QVariant& value, bool announceIt) {
  {
    QMutexLocker lock(&_mutex);
    // Stored before it is announced, so a client that reads again on the signal finds the new
    // value.
    _settings[nameSpace][key] = value;
  }
  if (announceIt) announce(nameSpace, key, value);
}

void FakePortal::announce(const QString& nameSpace, const QString& key, const QVariant& value) {
  QDBusMessage signal =
      QDBusMessage::createSignal(portalPath, settingsInterface, QStringLiteral("SettingChanged"));
  // The QDBusVariant makes the value travel as a variant; without it the signal's signature would
  // change with the value's own type.
  signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
  QDBusConnection(_connectionName).send(signal);
}

void FakePortal::setAnswer(Answer answer) {
  QMutexLocker lock(&_mutex);
  _answer = answer;
}

int FakePortal::readCalls() const {
  QMutexLocker lock(&_mutex);
  return _readCalls;
}

void FakePortal::ReadAll(const QStringList& namespaces) {
  QMutexLocker lock(&_mutex);
  ++_readCalls;
  // Turns off Qt's automatic reply to this void slot, so the one sent at the end is the only
  // reply.
  setDelayedReply(true);
  QDBusMessage reply;
  switch (_answer) {
    case Answer::failure:
      reply = message().createErrorReply(QStringLiteral("org.freedesktop.portal.Error.Failed"),
                                         QStringLiteral("no"));
      break;
    case Answer::wrongShape:
      // A well-formed reply that holds a string in place of the map.
      reply = message().createReply(QVariant(QStringLiteral("dark")));
      break;
    case Answer::settings: {
      QDBusArgument answer;
      // Both types are given up front, so even a map with no entries has a full signature.
      answer.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QVariantMap>());
      for (auto it = _settings.cbegin(); it != _settings.cend(); ++it) {
        if (!namespaces.contains(it.key())) continue;
        answer.beginMapEntry();
        answer << it.key() << it.value();
        answer.endMapEntry();
      }
      answer.endMap();
      reply = message().createReply(QVariant::fromValue(answer));
      break;
    }
  }
  connection().send(reply);
}

}  // namespace zelmor::testing
