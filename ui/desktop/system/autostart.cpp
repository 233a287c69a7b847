#include "ui/desktop/system/autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "core/app_log.h"
#include "core/platform/paths.h"

namespace zelmor {

namespace {

const QString area = QStringLiteral("Autostart");

}  // namespace

QString Autostart::entryPath() {
  return Paths::config() + QStringLiteral("/autostart/ZelmorVPN.desktop");
}

std::optional<QString> Autostart::execValue(const QString& program) {
  // A control character would end the line or the argument early: no entry can carry it.
  for (const QChar c : program) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return std::nullopt;
  }
  // Inside a quoted argument, `"`, `` ` ``, `$` and `\` take a backslash; a field code's `%` is
  // doubled.
  QString quoted;
  for (const QChar c : program) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted.append(u'\\');
    if (c == u'%') quoted.append(u'%');
    quoted.append(c);
  }
  // The Exec key is a string value, whose own escape doubles every backslash once more.
  quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
  return QLatin1Char('"') + quoted + QStringLiteral("\" --tray");
}

void Autostart::apply(bool on) {
  if (_applied == on) return;
  _applied = on;
  const bool done = on ? write(program()) : remove();
  // The next call tries again.
  if (!done) _applied.reset();
}

QString Autostart::program() {
  if (_programForTesting) return *_programForTesting;
  return QCoreApplication::applicationFilePath();
}

bool Autostart::write(const QString& program) {
  const std::optional<QString> exec = execValue(program);
  if (!exec) {
    AppLog::quietFailure(area, QStringLiteral("writing the start entry"),
                         QStringLiteral("the program path holds a control character"));
    return false;
  }
  const QString path = entryPath();
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    AppLog::quietFailure(area, QStringLiteral("creating ") + QFileInfo(path).absolutePath(),
                         QStringLiteral("cannot create the folder"));
    return false;
  }
  QSaveFile file(path);
  const QString entry =
      QStringLiteral("[Desktop Entry]\nType=Application\nName=Zelmor VPN\nExec=") + *exec + u'\n';
  if (!file.open(QIODevice::WriteOnly) || file.write(entry.toUtf8()) < 0 || !file.commit()) {
    AppLog::quietFailure(area, QStringLiteral("writing ") + path, file.errorString());
    return false;
  }
  return true;
}

bool Autostart::remove() {
  QFile file(entryPath());
  if (!file.exists() || file.remove()) return true;
  AppLog::quietFailure(area, QStringLiteral("deleting ") + entryPath(), file.errorString());
  return false;
}

void Autostart::setProgramForTesting(std::optional<QString> program) {
  _programForTesting = std::move(program);
}

void Autostart::resetForTesting() {
  _applied.reset();
  _programForTesting.reset();
}

}  // namespace zelmor
