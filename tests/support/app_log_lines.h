#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include "core/app_log.h"

namespace zelmor::testing {

// The texts of the app log's lines under one tag ("api", "service", "print"), without stamp and tag;
// empty when the log is not open.
inline QStringList appLogLines(const QString& tag) {
  QFile file(AppLog::path());
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList lines;
  const QString marker = QStringLiteral(" [") + tag + QStringLiteral("] ");
  for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
    const qsizetype at = line.indexOf(marker);
    if (at >= 0) lines.append(line.mid(at + marker.size()));
  }
  return lines;
}

}  // namespace zelmor::testing
