#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace zelmor {

// How long and how often the user has been protected by a tunnel: totals of the finished
// sessions, the number of sessions, and the protected seconds per local calendar day over the
// last 60 days, kept in the preferences "stats.*". The running session's start lives in memory
// only. Days are local calendar dates, so a day across a daylight-saving change has 23 or 25
// hours; durations are whole milliseconds / 1000. Before `load` nothing is written: the counts
// are kept in memory until `load` replaces them with the stored ones. Event-loop thread only.
class ProtectionStats {
public:
  // Reads the stored counts (absent numbers as 0, an absent or unreadable "stats.daily" as no
  // days, entries that are not a day key with a number left out).
  static void load();
  static bool isLoaded();

  static double totalSeconds();
  static double totalBytes();
  static qint64 sessions();
  static const std::map<QString, double>& daily();  // day key → protected seconds
  // The running session's start, none while none runs.
  static std::optional<QDateTime> started();

  // Starts a session at `start` (ignored while one runs); today counts as protected from now on.
  static void sessionStarted(const QDateTime& start);
  // Ends the running session now (ignored while none runs): its time goes to the days it covered,
  // split at local midnights, and `bytes` to the total.
  static void sessionEnded(double bytes);

  // The total, plus the running session's time up to `now`.
  static double seconds(const QDateTime& now);
  // The day of `now`: its entry plus the running session's time since the later of its start and
  // the day's local midnight.
  static double secondsToday(const QDateTime& now);
  // The day has an entry, or it is the day of `now` and a session runs.
  static bool isProtectedOn(const QDate& day, const QDateTime& now);
  static bool isProtectedToday();
  // Monday to Sunday of the week of `date`, each with whether it was protected (the running
  // session counting for `date` itself).
  static std::vector<std::pair<QDate, bool>> week(const QDate& date);
  // Protected days in a row up to today, or up to yesterday while today is not protected.
  static int streak();
  // The longest run of consecutive days with entries, or `streak` when that is longer.
  static int bestStreak();

  // The day key: YYYY-MM-DD, the year padded to at least 4 digits.
  static QString key(const QDate& date);
  // The key of the local calendar date of `time`.
  static QString key(const QDateTime& time);

  // Days whose key sorts before the key of now − this many 24-hour days go at each save.
  static constexpr int keptDays = 60;

  static void resetForTesting();

private:
  static void _save();
};

}  // namespace zelmor
