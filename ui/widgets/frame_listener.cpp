/*
 * Registers a callback with the shared ticker while active, and measures time from its own
 * creation whether active or not.
 */
#include "ui/widgets/frame_listener.h"

#include "ui/widgets/frame_ticker.h"

namespace zelmor {

FrameListener::FrameListener(std::function<void()> onFrame)
    : _onFrame(std::move(onFrame)), _createdAt(Clock::current().monotonicNow()) {}

FrameListener::~FrameListener() {
  // The ticker holds a bare pointer to this object, so it must be taken out before the object
  // goes.
  setActive(false);
}

void FrameListener::setActive(bool active) {
  if (active == _active) return;
  _active = active;
  if (active) {
    FrameTicker::shared().add(this);
  } else {
    FrameTicker::shared().remove(this);
  }
}

double FrameListener::seconds() const {
  const auto elapsed = Clock::current().monotonicNow() - _createdAt;
  return std::chrono::duration<double>(elapsed).count();
}

void FrameListener::frame() {
  // The callback may destroy this listener: it runs from a copy.
  const std::function<void()> onFrame = _onFrame;
  if (onFrame) onFrame();
}

}  // namespace zelmor
