#pragma once

#include <QString>
#include <chrono>
#include <map>
#include <vector>

#include "core/platform/tcp_connector.h"

namespace zelmor::testing {

// A TCP connector on virtual time: each connect to a host gets the outcome scripted for it, after
// the scripted delay on the current clock, or gives up at the connect's time-out when the delay
// reaches it. Connects to a host without a script are refused at once. It records every attempt.
class FakeTcpConnector : public TcpConnector {
public:
  struct Reply {
    std::chrono::milliseconds after{0};
    bool connects = false;
    bool answers = true;  // false: the host stays silent until the time-out
  };
  static Reply connectsAfter(std::chrono::milliseconds after) { return {after, true, true}; }
  static Reply refusedAfter(std::chrono::milliseconds after = {}) { return {after, false, true}; }
  static Reply silent() { return {{}, false, false}; }

  struct Attempt {
    QString host;
    quint16 port = 0;
    std::chrono::milliseconds at{0};  // on the clock's monotonic time
  };

  // Connects to `host` get these replies in turn, the last one repeating.
  void script(const QString& host, std::vector<Reply> replies);
  const std::vector<Attempt>& attempts() const { return _attempts; }
  std::size_t attemptsTo(const QString& host) const;

  QCoro::Task<std::optional<std::chrono::milliseconds>> connect(QString host, quint16 port,
                                                                std::chrono::milliseconds timeout) override;

private:
  std::map<QString, std::vector<Reply>> _scripts;
  std::map<QString, std::size_t> _used;
  std::vector<Attempt> _attempts;
};

}  // namespace zelmor::testing
