#pragma once

#include <QWidget>

#include "ui/desktop/dashboard/dashboard_facts.h"

namespace zelmor {

// One achievement, 62 wide: a 42-pixel circle in the badge's colour with its icon when earned,
// else plain with a lock; the text centred below, at most two lines.
class BadgeTile : public QWidget {
  Q_OBJECT

public:
  static constexpr int tileWidth = 62;

  explicit BadgeTile(const dashboard_facts::Badge& badge, QWidget* parent = nullptr);

  bool isEarned() const { return _earned; }

private:
  bool _earned;
};

}  // namespace zelmor
