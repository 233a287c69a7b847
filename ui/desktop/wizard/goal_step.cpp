/*
 * Stacks a heading, a grid of goal tiles and a feedback strip in one column. A tile's click only
 * calls the callback given at construction; the display changes when setSelected is called, which
 * updates the tiles and the strip together so they agree. Tile heights follow the step's width on
 * each resize.
 */
#include "ui/desktop/wizard/goal_step.h"

#include <QGridLayout>
#include <QVBoxLayout>
#include <cmath>

#include "l10n/l10n.h"
#include "l10n/strings.h"
#include "ui/desktop/wizard/goal_feedback.h"
#include "ui/desktop/wizard/goal_tile.h"
#include "ui/desktop/wizard/step_heading.h"

namespace zelmor {

namespace {

QString feedbackOf(std::optional<VpnGoal> goal) {
  return goal ? Strings::text(vpn_goal::feedbackKey(*goal)) : QString();
}

}  // namespace

GoalStep::GoalStep(std::optional<VpnGoal> selected, std::function<void(VpnGoal)> onPick, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new StepHeading(L10n::goalTitle(), L10n::goalSubtitle(), this));
  column->addSpacing(18);

  _grid = new QWidget(this);
  auto* grid = new QGridLayout(_grid);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(gap);
  int index = 0;
  for (const VpnGoal goal : vpn_goal::all) {
    // Comparing with an empty optional is false for every goal, so without a selection no tile
    // starts selected.
    auto* tile = new GoalTile(
        goal, goal == selected, [onPick, goal] { onPick(goal); }, _grid);
    tile->setObjectName(QStringLiteral("goal-") + vpn_goal::name(goal));
    _tiles.append(tile);
    // Fills row by row: index 4 lands in row 1, column 1.
    grid->addWidget(tile, index / columns, index % columns);
    ++index;
  }
  // Equal stretch shares the width evenly, which the height computed in resizeEvent relies on.
  for (int c = 0; c < columns; ++c)
    grid->setColumnStretch(c, 1);
  column->addWidget(_grid);
  column->addSpacing(12);
  _feedback = new GoalFeedback(feedbackOf(selected), this);
  column->addWidget(_feedback);
  column->addStretch(1);
}

void GoalStep::setSelected(std::optional<VpnGoal> goal) {
  for (GoalTile* tile : _tiles)
    tile->setChosen(tile->goal() == goal);
  _feedback->setText(feedbackOf(goal));
}

void GoalStep::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Each tile 1.65 times as wide as high, whatever width the step gets.
  const qreal tileWidth = (width() - (columns - 1) * gap) / static_cast<qreal>(columns);
  // A step 620 wide gives (620 - 20) / 3 = 200 per tile, and 200 / 1.65 rounds to 121.
  const int tileHeight = static_cast<int>(std::lround(tileWidth / GoalTile::aspect));
  // Fixing a height triggers another layout pass, so tiles that already have it are left alone.
  for (GoalTile* tile : _tiles)
    if (tile->height() != tileHeight || tile->minimumHeight() != tileHeight) tile->setFixedHeight(tileHeight);
}

}  // namespace zelmor
