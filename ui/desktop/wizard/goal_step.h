#pragma once

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/vpn_goal.h"

namespace zelmor {

class GoalFeedback;
class GoalTile;

// The wizard's goal step: the heading, the six goals three to a row (10 apart both ways) and,
// 12 below, the feedback of the chosen goal. The choice is the wizard's: a tile's click asks it,
// and it shows the new choice here.
class GoalStep : public QWidget {
  Q_OBJECT

public:
  static constexpr int columns = 3;
  static constexpr int gap = 10;

  GoalStep(std::optional<VpnGoal> selected, std::function<void(VpnGoal)> onPick, QWidget* parent = nullptr);

  void setSelected(std::optional<VpnGoal> goal);
  const QList<GoalTile*>& tiles() const { return _tiles; }
  GoalFeedback* feedback() const { return _feedback; }

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  QWidget* _grid = nullptr;
  QList<GoalTile*> _tiles;
  GoalFeedback* _feedback = nullptr;
};

}  // namespace zelmor
