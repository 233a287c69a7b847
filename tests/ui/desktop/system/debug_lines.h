#pragma once

#include <QStringList>
#include <QtGlobal>

namespace zelmor::testing {

// Catches the debug lines (the log's quiet notes) written while it lives; every other message
// goes on to the handler that was there before.
class DebugLines {
public:
  DebugLines() { _previous = qInstallMessageHandler(&DebugLines::handle); }
  ~DebugLines() { qInstallMessageHandler(_previous); }
  DebugLines(const DebugLines&) = delete;
  DebugLines& operator=(const DebugLines&) = delete;

  static QStringList& lines() {
    static QStringList caught;
    return caught;
  }

private:
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtDebugMsg) {
      lines().append(message);
      return;
    }
    if (_previous) _previous(type, context, message);
  }
  static inline QtMessageHandler _previous = nullptr;
};

}  // namespace zelmor::testing
