#pragma once

#include <vector>

#include "core/runtime/clock.h"
#include "core/runtime/timer.h"

namespace zelmor {

class FrameListener;

// The one frame clock of all drawings and animations: a 16 ms periodic timer on the current
// clock that runs only while at least one listener is active (a visible drawing, a running
// animation). Motion is computed from the clock's time when painting, so frames that come late
// or not at all never change where a drawing is, only how often it is painted.
class FrameTicker {
public:
  static constexpr Clock::Duration interval{16};

  static FrameTicker& shared();

  bool isRunning() const { return _timer.isActive(); }
  std::size_t activeListeners() const { return _listeners.size(); }

private:
  friend class FrameListener;
  FrameTicker();

  void add(FrameListener* listener);
  void remove(FrameListener* listener);
  void tick();

  Timer _timer;
  Clock* _clock = nullptr;  // the clock the timer runs on
  std::vector<FrameListener*> _listeners;
};

}  // namespace zelmor
