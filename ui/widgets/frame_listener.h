#pragma once

#include <functional>

#include "core/runtime/clock.h"

namespace zelmor {

// A drawing's or an animation's hold on the shared frame ticker. Its time `seconds` counts from
// its creation on the current clock's monotonic time; `onFrame` runs on every frame while it is
// active (a widget is active while it is visible).
class FrameListener {
public:
  explicit FrameListener(std::function<void()> onFrame);
  ~FrameListener();
  FrameListener(const FrameListener&) = delete;
  FrameListener& operator=(const FrameListener&) = delete;

  void setActive(bool active);
  bool isActive() const { return _active; }

  // Seconds since this listener was made.
  double seconds() const;
  Clock::Instant createdAt() const { return _createdAt; }

private:
  friend class FrameTicker;
  void frame();

  std::function<void()> _onFrame;
  Clock::Instant _createdAt;
  bool _active = false;
};

}  // namespace zelmor
