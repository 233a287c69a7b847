/*
 * Keeps the process-wide installed appearance layer and supplies a fixed one when there is none.
 */
#include "ui/appearance.h"

#include <QPointer>

namespace zelmor {

namespace {

class FixedAppearance : public Appearance {
public:
  bool isDark() const override { return false; }
  bool reduceMotion() const override { return false; }
};

// A QPointer empties itself when its layer is destroyed, so `current` then returns the fixed one.
QPointer<Appearance>& installed() {
  static QPointer<Appearance> layer;
  return layer;
}

}  // namespace

Appearance& Appearance::current() {
  if (Appearance* layer = installed()) return *layer;
  static FixedAppearance fixed;
  return fixed;
}

Appearance* Appearance::install(Appearance* layer) {
  Appearance* previous = installed();
  installed() = layer;
  return previous;
}

}  // namespace zelmor
