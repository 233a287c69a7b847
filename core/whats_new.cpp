/*
 * Compares dotted version texts number by number and uses the result at launch to decide whether
 * the what's-new notice becomes due.
 */
#include "core/whats_new.h"

#include <QStringList>
#include <algorithm>
#include <optional>

#include "core/app_info.h"
#include "core/platform/preferences.h"

namespace zelmor {

namespace {

const QString noticeVersion = QStringLiteral("2.4");

int part(const QStringList& parts, qsizetype index) {
  if (index >= parts.size()) return 0;
  bool ok = false;
  const int value = parts[index].toInt(&ok);
  return ok ? value : 0;
}

}  // namespace

bool WhatsNew::isBefore(const QString& version) {
  const QStringList mine = version.split(QLatin1Char('.'));
  const QStringList reference = noticeVersion.split(QLatin1Char('.'));
  // Running to the longer length makes "2.4.0" equal to "2.4"; comparing numbers puts "2.10" after
  // it, as 10 > 4.
  for (qsizetype i = 0; i < std::max(mine.size(), reference.size()); ++i) {
    const int a = part(mine, i);
    const int b = part(reference, i);
    if (a != b) return a < b;
  }
  return false;
}

void WhatsNew::noteLaunch(bool onboardingPassed) {
  const std::optional<QString> last = Preferences::textValue(QStringLiteral("whatsNew.lastVersion"));
  // "2.3" followed by "2.5" crosses the notice version; "2.4" followed by "2.5" does not.
  const bool upgrade = last ? isBefore(*last) && !isBefore(AppInfo::version()) : onboardingPassed;
  if (upgrade && Preferences::textValue(QStringLiteral("whatsNew.shown")) != noticeVersion)
    Preferences::setBool(QStringLiteral("whatsNew.due"), true);
  // Comes last because it overwrites the version that the decision above reads.
  Preferences::setText(QStringLiteral("whatsNew.lastVersion"), AppInfo::version());
}

}  // namespace zelmor
