#include "ui/desktop/live_traffic.h"

#include <QPointer>
#include <algorithm>

#include "core/desktop/vpn_channel.h"
#include "core/runtime/tasks.h"
#include "core/vpn/connection_controller.h"
#include "ui/desktop/desktop_state.h"

namespace zelmor {

namespace {

// A new tunnel's counters start again from zero: a total below the previous one gives 0, never
// a negative or huge rate.
qint64 rateOf(qint64 total, qint64 previous) {
  if (previous == 0) return 0;
  return std::clamp<qint64>(total - previous, 0, LiveTraffic::rateLimit);
}

template <std::size_t N>
void push(std::array<double, N>& history, qint64 value) {
  std::rotate(history.begin(), history.begin() + 1, history.end());
  history.back() = static_cast<double>(value);
}

}  // namespace

LiveTraffic::LiveTraffic(ConnectionController& controller, QObject* parent)
    : QObject(parent), _controller(controller), _timer([this] { _tick(); }) {
  _timer.startPeriodic(sampleInterval);
}

LiveTraffic::~LiveTraffic() = default;

void LiveTraffic::dispose() {
  _timer.stop();
}

std::chrono::seconds LiveTraffic::session() const {
  const TunnelStatus& status = _controller.status();
  if (!tunnelUp(_controller) || !status.since) return std::chrono::seconds(0);
  const qint64 seconds = status.since->secsTo(Clock::current().now());
  return std::chrono::seconds(std::max<qint64>(0, seconds));
}

void LiveTraffic::_tick() {
  if (tunnelUp(_controller)) {
    // Samples may overlap when the pipe is slow; each one applies when its answer comes.
    spawn(_sample());
    return;
  }
  if (_down == 0 && _up == 0) return;
  _down = 0;
  _up = 0;
  _downHistory.fill(0.0);
  _upHistory.fill(0.0);
  emit changed();
}

QCoro::Task<> LiveTraffic::_sample() {
  const QPointer<LiveTraffic> self(this);
  const auto [rx, tx] = co_await VpnChannel::traffic();
  if (!self) co_return;
  _down = rateOf(rx, _rxTotal);
  _up = rateOf(tx, _txTotal);
  _rxTotal = rx;
  _txTotal = tx;
  push(_downHistory, _down);
  push(_upHistory, _up);
  emit changed();
}

void LiveTraffic::showForTesting(qint64 down, qint64 up) {
  _down = down;
  _up = up;
  emit changed();
}

}  // namespace zelmor
