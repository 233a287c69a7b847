#pragma once

#include <QList>

#include "tools/zelmor-gallery/drawing.h"

namespace zelmor::gallery {

// The settings page (the group "settings": default, recorder, update-available,
// update-downloading, update-ready, update-failed), the dashboard ("dashboard": fresh, seeded,
// protected) and the support page ("support": default, sending, sent, failed), each at 1200 × 780
// below a desktop scope whose controller is set by hand, one frame per state written as
// <state>-<light|dark>.png.
class SettingsDrawings {
public:
  static const QList<Drawing>& settings();
  static const QList<Drawing>& dashboard();
  static const QList<Drawing>& support();
};

}  // namespace zelmor::gallery
