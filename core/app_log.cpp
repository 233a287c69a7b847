#include "core/app_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QtGlobal>
#include <atomic>
#include <boost/stacktrace.hpp>
#include <cerrno>
#include <mutex>

#include "core/platform/paths.h"
#include "core/runtime/clock.h"
#include "core/runtime/exception_text.h"

namespace zelmor {

namespace {

struct State {
  std::mutex mutex;  // Qt's message handler runs on whichever thread printed
  QString folder;
  int fd = -1;
  std::int64_t size = 0;
  bool hooked = false;
  bool holding = false;
  QList<QByteArray> held;  // whole lines, stamped when they were logged
  std::atomic<QtMessageHandler> previousHandler{nullptr};
};

State& state() {
  static State instance;
  return instance;
}

// Set while this thread writes a line, so a Qt message raised on the way is passed on, not logged.
thread_local bool writing = false;

QString twoDigits(int value) {
  return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString stamp(const QDateTime& time) {
  const QDate date = time.date();
  const QTime clock = time.time();
  return QString::number(date.year()) + QLatin1Char('-') + twoDigits(date.month()) + QLatin1Char('-') +
         twoDigits(date.day()) + QLatin1Char(' ') + twoDigits(clock.hour()) + QLatin1Char(':') +
         twoDigits(clock.minute()) + QLatin1Char(':') + twoDigits(clock.second()) + QLatin1Char('.') +
         QStringLiteral("%1").arg(clock.msec(), 3, 10, QLatin1Char('0'));
}

// A carriage return counts as a line break, so text from outside cannot start a line that looks
// like an entry of its own.
QString indented(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  text.replace(QLatin1Char('\n'), QStringLiteral("\n    "));
  return text;
}

void closeFile(State& s) {
  if (s.fd >= 0) ::close(s.fd);
  s.fd = -1;
}

// Rotates an "app.log" past the edge into "app.log.1", then opens "app.log" for appending.
bool openFile(State& s) {
  const QByteArray path = QFile::encodeName(s.folder + QStringLiteral("/app.log"));
  const QByteArray backup = path + ".1";
  struct stat info {};
  if (::stat(path.constData(), &info) == 0 && info.st_size > AppLog::rotationSize) {
    ::unlink(backup.constData());
    ::rename(path.constData(), backup.constData());
  }
  const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return false;
  // The journal names servers, addresses and errors: readable by the user alone.
  ::fchmod(fd, S_IRUSR | S_IWUSR);
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    return false;
  }
  s.fd = fd;
  s.size = info.st_size;
  return true;
}

bool writeAll(int fd, const QByteArray& bytes) {
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    left -= written;
  }
  return true;
}

QByteArray formattedLine(const QString& tag, const QString& text) {
  return (stamp(Clock::current().now()) + QStringLiteral(" [") + tag + QStringLiteral("] ") + indented(text))
             .toUtf8() +
         '\n';
}

// Writes one formatted entry; the caller holds the lock. False when the line was lost.
bool writeFormatted(State& s, const QByteArray& line) {
  if (s.fd < 0) return false;
  if (s.size > AppLog::rotationSize) {
    closeFile(s);
    if (!openFile(s)) return false;
  }
  if (!writeAll(s.fd, line)) return false;
  s.size += line.size();
  return true;
}

bool writeLine(State& s, const QString& tag, const QString& text) {
  return writeFormatted(s, formattedLine(tag, text));
}

// The stack where an error was caught, one frame a line, without this function's own frame.
QString currentStack() {
  QStringList frames;
  const boost::stacktrace::stacktrace trace(2, 64);
  for (const boost::stacktrace::frame& frame : trace) {
    QString line = QStringLiteral("%1# ").arg(frames.size(), 2) +
                   (frame.name().empty() ? QStringLiteral("??") : QString::fromStdString(frame.name()));
    if (const std::string file = frame.source_file(); !file.empty())
      line += QStringLiteral(" at %1:%2").arg(QString::fromStdString(file)).arg(frame.source_line());
    frames.append(line);
  }
  return frames.join(QLatin1Char('\n'));
}

void messageHook(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (!writing) {
    if (type == QtDebugMsg || type == QtInfoMsg) {
      if (!message.isNull()) AppLog::log(QStringLiteral("print"), message);
    } else {
      // Qt's reports carry no stack of their own.
      AppLog::error(QStringLiteral("qt"), message, QString());
    }
  }
  if (const QtMessageHandler previous = state().previousHandler.load()) previous(type, context, message);
}

}  // namespace

QString AppLog::folderForEnvironment() {
  const QString base = Paths::localAppData();
  return (base.isEmpty() ? Paths::temp() : base) + QStringLiteral("/Zelmor/logs");
}

void AppLog::init(const QString& header) {
  State& s = state();
  {
    std::lock_guard lock(s.mutex);
    if (s.fd >= 0) return;
    writing = true;
    const QString folder = folderForEnvironment();
    bool on = QDir().mkpath(folder);
    if (on) {
      s.folder = folder;
      on = openFile(s) && writeLine(s, QStringLiteral("app"), QStringLiteral("════ START ") + header);
    }
    if (on)
      for (const QByteArray& line : std::as_const(s.held))
        writeFormatted(s, line);
    s.held.clear();
    s.holding = false;
    writing = false;
    if (!on) {
      closeFile(s);
      return;
    }
    if (s.hooked) return;
    s.hooked = true;
  }
  // Outside the lock: once installed, the hook may run at once on another thread.
  s.previousHandler = qInstallMessageHandler(messageHook);
}

void AppLog::holdUntilInit() {
  State& s = state();
  {
    std::lock_guard lock(s.mutex);
    if (s.fd >= 0) return;
    s.holding = true;
    if (s.hooked) return;
    s.hooked = true;
  }
  s.previousHandler = qInstallMessageHandler(messageHook);
}

bool AppLog::isOn() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return s.fd >= 0;
}

void AppLog::log(const QString& tag, const QString& text) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.fd < 0) {
    if (s.holding && s.held.size() < heldLineLimit) s.held.append(formattedLine(tag, text));
    return;
  }
  writing = true;
  writeLine(s, tag, text);
  writing = false;
}

void AppLog::error(const QString& tag, const QString& errorText, const QString& stackText) {
  log(tag, QStringLiteral("ERROR ") + errorText + QLatin1Char('\n') + stackText);
}

void AppLog::connect(const QString& text) {
  log(QStringLiteral("connect"), text);
  if (!mirror) return;
  try {
    mirror(text);
  } catch (...) {
    // The mirror is best effort: the line is in the log already.
  }
}

QString AppLog::path() {
  const QString logFolder = folder();
  return logFolder.isNull() ? QString() : logFolder + QStringLiteral("/app.log");
}

QString AppLog::folder() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return s.folder;
}

void AppLog::quietFailure(const QString& area, const QString& what, const QString& error) {
  qDebug().noquote() << QStringLiteral("[%1] %2 failed: %3").arg(area, what, error);
}

void AppLog::quietNote(const QString& area, const QString& source, const QString& outcome) {
  qDebug().noquote() << QStringLiteral("[%1] %2: %3").arg(area, source, outcome);
}

void AppLog::reportUncaught(std::exception_ptr error) {
  AppLog::error(QStringLiteral("uncaught"), exceptionText(error), currentStack());
}

void AppLog::resetForTesting() {
  State& s = state();
  bool unhook = false;
  {
    std::lock_guard lock(s.mutex);
    closeFile(s);
    s.holding = false;
    s.held.clear();
    s.folder = QString();
    s.size = 0;
    unhook = s.hooked;
    s.hooked = false;
  }
  if (unhook) qInstallMessageHandler(s.previousHandler.load());
  s.previousHandler = nullptr;
  mirror = nullptr;
}

}  // namespace zelmor
