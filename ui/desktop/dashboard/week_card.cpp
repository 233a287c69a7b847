/*
 * Builds the weekly protection card as a snapshot: the constructor reads the statistics once, then
 * lays out the streak row, a caption, the day marks and the goal line inside a card under a group
 * label. Nothing here listens for changes, so newer figures need a new card.
 */
#include "ui/desktop/dashboard/week_card.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/protection_stats.h"
#include "core/runtime/clock.h"
#include "l10n/app_language.h"
#include "l10n/l10n.h"
#include "ui/desktop/dashboard/dashboard_facts.h"
#include "ui/desktop/dashboard/day_mark.h"
#include "ui/desktop/kit/d_card.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/group_label.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/desktop/kit/tint_icon.h"
#include "ui/palette.h"

namespace zelmor {

WeekCard::WeekCard(QWidget* parent) : QWidget(parent) {
  // The local date picks the week, so near midnight the card follows the user's day and not the
  // UTC one.
  const auto week = ProtectionStats::week(Clock::current().now().toLocalTime().date());
  const int streak = ProtectionStats::streak();
  const int protectedDays =
      static_cast<int>(std::count_if(week.begin(), week.end(), [](const auto& day) { return day.second; }));

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  auto* top = new QHBoxLayout;
  top->setSpacing(10);
  top->addWidget(new TintIcon(QStringLiteral("local_fire_department"), &Palette::amber, 34));
  top->addWidget(new StyledText(QString::number(streak), [] {
    TextStyle style = DS::title();
    style.size = 26;
    style.color = Palette::amber();
    return style;
  }));
  top->addWidget(new StyledText(L10n::dashboardStreakTitle(), &DS::section), 1);
  column->addLayout(top);

  // Protection today wins whatever the streak is. Without it, a streak of 0 asks to start one, and
  // a streak of 3 asks to keep it going.
  const QString caption = ProtectionStats::isProtectedToday() ? L10n::dashboardStreakDone()
                          : streak < 1                        ? L10n::dashboardStreakStart()
                                                              : L10n::dashboardStreakKeep();
  column->addWidget(new StyledText(caption, &DS::caption));

  auto* days = new QHBoxLayout;
  days->setSpacing(0);
  const QLocale locale = AppLanguage::locale();
  for (std::size_t i = 0; i < week.size(); ++i) {
    // Stretches go only between marks: seven days get six of them, which puts the first and the
    // last mark at the card's inner edges.
    if (i > 0) days->addStretch(1);
    const auto day = static_cast<Qt::DayOfWeek>(week[i].first.dayOfWeek());
    days->addWidget(new DayMark(dashboard_facts::dayInitial(day, locale), week[i].second));
  }
  column->addLayout(days);
  column->addWidget(new StyledText(L10n::dashboardGoal(protectedDays), [] {
    TextStyle style = DS::caption();
    style.size = 11;
    return style;
  }));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new GroupLabel(L10n::dashboardWeekTitle()));
  layout->addWidget(new DCard(content, QMargins(16, 16, 16, 16)));
}

}  // namespace zelmor
