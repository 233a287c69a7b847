#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <array>
#include <chrono>

#include "core/runtime/timer.h"

namespace zelmor {

class ConnectionController;

// The tunnel's live rates, sampled every second from the service's byte totals while the tunnel
// is up, with the last 24 samples of each direction for the sparklines. Owned by the desktop
// root; views listen to `changed`.
class LiveTraffic : public QObject {
  Q_OBJECT

public:
  static constexpr int historyLength = 24;
  static constexpr qint64 rateLimit = qint64{1} << 40;
  static constexpr Clock::Duration sampleInterval = std::chrono::seconds(1);

  // Starts the sampler at once.
  explicit LiveTraffic(ConnectionController& controller, QObject* parent = nullptr);
  ~LiveTraffic() override;

  qint64 down() const { return _down; }
  qint64 up() const { return _up; }
  const std::array<double, historyLength>& downHistory() const { return _downHistory; }
  const std::array<double, historyLength>& upHistory() const { return _upHistory; }
  // How long the tunnel has been up; zero while it is not up.
  std::chrono::seconds session() const;

  // Stops the sampler.
  void dispose();
  // Rates set by hand, so the gallery can draw a tunnel's traffic without a tunnel service; after
  // `dispose`, so no sample overwrites them.
  void showForTesting(qint64 down, qint64 up);

signals:
  void changed();

private:
  void _tick();
  QCoro::Task<> _sample();

  ConnectionController& _controller;
  qint64 _down = 0;
  qint64 _up = 0;
  std::array<double, historyLength> _downHistory{};
  std::array<double, historyLength> _upHistory{};
  qint64 _rxTotal = 0;
  qint64 _txTotal = 0;
  Timer _timer;
};

}  // namespace zelmor
