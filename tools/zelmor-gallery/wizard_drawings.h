#pragma once

#include <QList>

#include "tools/zelmor-gallery/drawing.h"

namespace zelmor::gallery {

// The setup wizard at its window size, 880 × 580, one drawing per step as a user reaches it (the
// group "wizard"): consent-unticked, consent-ticked, connection, goal-none, goal-selected,
// permission-waiting and done. The device's own connection is a sample address in Berlin.
class WizardDrawings {
public:
  static const QList<Drawing>& all();
};

}  // namespace zelmor::gallery
