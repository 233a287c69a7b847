#include "ui/widgets/frame_ticker.h"

#include <algorithm>

#include "ui/widgets/frame_listener.h"

namespace zelmor {

FrameTicker& FrameTicker::shared() {
  static FrameTicker ticker;
  return ticker;
}

FrameTicker::FrameTicker() : _timer([this] { tick(); }) {}

void FrameTicker::add(FrameListener* listener) {
  if (std::find(_listeners.begin(), _listeners.end(), listener) == _listeners.end()) {
    _listeners.push_back(listener);
  }
  // A timer started on a clock that is no longer the current one would tick on the wrong time.
  if (!_timer.isActive() || _clock != &Clock::current()) {
    _clock = &Clock::current();
    _timer.startPeriodic(interval);
  }
}

void FrameTicker::remove(FrameListener* listener) {
  std::erase(_listeners, listener);
  if (_listeners.empty()) {
    _timer.stop();
    _clock = nullptr;
  }
}

void FrameTicker::tick() {
  // A listener may remove itself, another listener or add one while it is told.
  const std::vector<FrameListener*> listeners = _listeners;
  for (FrameListener* listener : listeners) {
    if (std::find(_listeners.begin(), _listeners.end(), listener) != _listeners.end()) listener->frame();
  }
}

}  // namespace zelmor
