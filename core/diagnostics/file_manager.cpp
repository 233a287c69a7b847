/*
 * Asks the desktop's file manager over D-Bus to show a path, or hands the path to a test's
 * function when one is set.
 */
#include "core/diagnostics/file_manager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QUrl>

namespace zelmor {

namespace {

std::function<void(const QString&)>& testShow() {
  static std::function<void(const QString&)> show;
  return show;
}

}  // namespace

void FileManager::showItem(const QString& path) {
  if (testShow()) return testShow()(path);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  // ShowItems takes a list of URIs, so a space in the path goes out as %20; the second argument is
  // the startup id.
  call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
  bus.asyncCall(call);
}

void FileManager::setShowForTesting(std::function<void(const QString&)> show) {
  testShow() = std::move(show);
}

}  // namespace zelmor
