/*
 * Takes one reading of the badges and lays out a heading with the earned count above a row of
 * tiles. Nothing is refreshed afterwards, so new progress shows only in a newly built widget.
 */
#include "ui/desktop/dashboard/achievements.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "l10n/l10n.h"
#include "ui/desktop/dashboard/badge_tile.h"
#include "ui/desktop/dashboard/dashboard_facts.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/group_label.h"
#include "ui/desktop/kit/styled_text.h"

namespace zelmor {

Achievements::Achievements(QWidget* parent) : QWidget(parent) {
  const auto badges = dashboard_facts::badges();
  const auto earned =
      std::count_if(badges.begin(), badges.end(), [](const auto& badge) { return badge.earned; });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new GroupLabel(
      L10n::dashboardAchievementsTitle(),
      new StyledText(L10n::dashboardAchievementsCount(earned, qint64(badges.size())), &DS::caption)));
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  for (std::size_t i = 0; i < badges.size(); ++i) {
    // Stretches go only between tiles, which keeps the outer two at the edges. Five tiles of 62 in
    // a width of 390 leave 80, or 20 per gap.
    if (i > 0) row->addStretch(1);
    row->addWidget(new BadgeTile(badges[i]));
  }
  layout->addLayout(row);
}

}  // namespace zelmor
