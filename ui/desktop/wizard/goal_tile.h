#pragma once

#include <functional>

#include "core/vpn_goal.h"
#include "ui/desktop/kit/hover_tile.h"
#include "ui/widgets/tween.h"

namespace zelmor {

// One goal of the goal step: a hover tile (radius 12) 1.65 times as wide as high with the goal's
// icon in white on a 30-pixel square of its colour, then at the bottom its title (13) and
// subtitle (11, two lines at most, cut with an ellipsis). Unselected it lies on the plain tile
// colour (`elevated`), selected on the tint with a 1.5-pixel accent border (the change runs
// 140 ms). A click selects its goal.
class GoalTile : public HoverTile {
  Q_OBJECT

public:
  static constexpr qreal aspect = 1.65;
  static constexpr qreal tileRadius = 12;
  static constexpr int square = 30;
  static constexpr Clock::Duration change{140};

  GoalTile(VpnGoal goal, bool selected, std::function<void()> onTap, QWidget* parent = nullptr);

  VpnGoal goal() const { return _goal; }
  void setChosen(bool chosen);
  // How far the selected border shows now, 0 to 1.
  qreal borderLook() const { return _border.value(); }
  // The Material Icons glyph of a goal's icon.
  static QString glyphOf(VpnGoal goal);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override { return QSize(180, heightForWidth(180)); }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  VpnGoal _goal;
  Tween _border;
};

}  // namespace zelmor
