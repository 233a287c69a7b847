#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>

namespace zelmor {

// What a second start sends to the first instance: one fixed line, never its arguments.
class ShowRequest {
public:
  static inline const QByteArray line = QByteArrayLiteral("show\n");
  static constexpr std::chrono::milliseconds connectLimit{1000};
  static constexpr std::chrono::milliseconds writeLimit{1000};

  // Connects to the socket and writes the line, each step waiting its limit at most. Whether
  // anyone listened or read is not reported: a second start ends the same way either way.
  static void send(const QString& socketPath);
};

}  // namespace zelmor
