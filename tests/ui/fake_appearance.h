#pragma once

#include "ui/appearance.h"

namespace zelmor::testing {

// A platform appearance the test sets by hand; it is the current one while it lives and tells its
// listeners about every change, as the real layer does.
class FakeAppearance : public Appearance {
public:
  FakeAppearance() { _previous = Appearance::install(this); }
  ~FakeAppearance() override { Appearance::install(_previous); }

  bool isDark() const override { return _dark; }
  bool reduceMotion() const override { return _reduceMotion; }

  void setDark(bool dark) {
    _dark = dark;
    emit changed();
  }
  void setReduceMotion(bool reduce) {
    _reduceMotion = reduce;
    emit changed();
  }

private:
  Appearance* _previous = nullptr;
  bool _dark = false;
  bool _reduceMotion = false;
};

}  // namespace zelmor::testing
