#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

namespace zelmor::testing {

// The desktop portal's settings (org.freedesktop.portal.Settings at
// org.freedesktop.portal.Desktop) on a bus of the test's own: ReadAll answers from the settings
// the test puts in, and every `set` is announced with SettingChanged, as the real portal does.
// It answers on a thread of its own, so the code under test may wait for it on the test's thread.
class FakePortal : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
  enum class Answer { settings, wrongShape, failure };

  explicit FakePortal(const QString& busAddress);
  ~FakePortal() override;

  bool isServing() const { return _serving; }
  // Stores the setting; with `announce`, sends SettingChanged for it.
  void set(const QString& nameSpace, const QString& key, const QVariant& value, bool announce = true);
  // Sends SettingChanged without storing anything (a value of any shape).
  void announce(const QString& nameSpace, const QString& key, const QVariant& value);
  void setAnswer(Answer answer);
  int readCalls() const;

public slots:
  void ReadAll(const QStringList& namespaces);

private:
  void serve(const QString& busAddress);

  QThread _thread;
  QString _connectionName;
  bool _serving = false;
  mutable QMutex _mutex;  // guards the settings, the answer and the count
  QMap<QString, QVariantMap> _settings;
  Answer _answer = Answer::settings;
  int _readCalls = 0;
};

}  // namespace zelmor::testing
