/*
 * Derives the dashboard's contents from the statistics, the settings and the controller. The
 * functions keep no state between calls, so a widget holds the values of the moment it asked.
 * Texts come from the language in force at the call.
 */
#include "ui/desktop/dashboard/dashboard_facts.h"

#include <QTextBoundaryFinder>

#include "core/desktop_settings.h"
#include "core/protection_stats.h"
#include "core/vpn/connection_controller.h"
#include "l10n/l10n.h"
#include "ui/palette.h"

namespace zelmor::dashboard_facts {

// Expects an hour from 0 to 23. The tests run in rising order, each relying on the ones before: 12
// fails the first two and gives the afternoon.
QString greeting(int hour) {
  if (hour < 5) return L10n::dashboardGreetingNight();
  if (hour < 12) return L10n::dashboardGreetingMorning();
  if (hour < 18) return L10n::dashboardGreetingAfternoon();
  return L10n::dashboardGreetingEvening();
}

// The result is null when none of the three is there, so callers must check it before use.
ServerPtr placeServer(const ConnectionController& controller) {
  if (controller.activeServer()) return controller.activeServer();
  if (controller.selected()) return controller.selected();
  return controller.suggested();
}

QString dayInitial(Qt::DayOfWeek day, const QLocale& locale) {
  const QString name = locale.dayName(day, QLocale::ShortFormat);
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
  // Cuts at a grapheme boundary rather than after one QChar, which keeps a letter together with
  // its combining marks or surrogate pair. For an empty name there is no next boundary and the
  // result is -1; the whole, empty name is taken then.
  const qsizetype end = graphemes.toNextBoundary();
  return locale.toUpper(name.left(end < 0 ? name.size() : end));
}

std::vector<CheckItem> checkup() {
  return {{L10n::dashboardCheckupConnect(), ProtectionStats::isProtectedToday()},
          {L10n::dashboardCheckupAuto(), DesktopSettings::reconnect()},
          {L10n::dashboardCheckupKillSwitch(), DesktopSettings::killSwitch()},
          {L10n::desktopSettingsConnectOnLaunch(), DesktopSettings::connectOnLaunch()}};
}

// The 4 has to match the number of items checkup() returns. Three done give 75.
int checkupPercent(int done) {
  return static_cast<int>(std::lround(done * 100.0 / 4));
}

// The hours badge needs 36000 seconds, which is ten hours, and the data badge 1e9 bytes, a decimal
// gigabyte. Colours are passed as functions, so they are looked up when called instead of being
// fixed here.
std::vector<Badge> badges() {
  return {{QStringLiteral("shield"), L10n::dashboardBadgeFirst(), ProtectionStats::sessions() > 0,
           &Palette::accent},
          {QStringLiteral("local_fire_department"), L10n::dashboardBadgeStreak3(),
           ProtectionStats::bestStreak() >= 3, &Palette::amber},
          {QStringLiteral("star"), L10n::dashboardBadgeStreak7(), ProtectionStats::bestStreak() >= 7,
           &Palette::coral},
          {QStringLiteral("schedule"), L10n::dashboardBadgeHours(), ProtectionStats::totalSeconds() >= 36000,
           &Palette::green},
          {QStringLiteral("storage"), L10n::dashboardBadgeGb(), ProtectionStats::totalBytes() >= 1e9,
           &Palette::violet}};
}

}  // namespace zelmor::dashboard_facts
