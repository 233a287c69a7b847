#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <map>
#include <memory>

#include "core/runtime/clock.h"

class QLocalSocket;

namespace zelmor {

// The first instance's end of the socket a second start writes to. It takes the one line "show"
// and nothing else: a connection that sends anything other than a prefix of it, or too little
// for too long, is closed unread.
class ShowListener : public QObject {
  Q_OBJECT

public:
  // Connections served at once; more are closed at once.
  static constexpr int maxConnections = 4;
  // How long a connection may take to send its line.
  static constexpr Clock::Duration lineLimit = std::chrono::seconds(2);

  explicit ShowListener(QObject* parent = nullptr);
  ~ShowListener() override;

  // Listens at `socketPath` for this user only. A socket file there is one that a killed instance
  // left (the caller holds the lock, so no live instance owns it) and is removed first.
  bool listen(const QString& socketPath);
  QString errorString() const { return _server.errorString(); }

signals:
  void showRequested();

private:
  struct Pending {
    QByteArray received;
    std::unique_ptr<ScheduledCall> deadline;
  };

  void _accept();
  void _read(QLocalSocket* socket);
  void _drop(QLocalSocket* socket);

  QLocalServer _server;
  std::map<QLocalSocket*, Pending> _pending;
};

}  // namespace zelmor
