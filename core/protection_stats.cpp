/*
 * Keeps count of protected time and answers questions about it by day, week and streak. One
 * in-memory state holds everything: a session's start is noted there, and its end splits the
 * elapsed time over local days and adds it to the totals. Both steps then save the counts, which
 * reaches the preferences only after a load. Totals and day entries hold finished time alone, so
 * `seconds` and `secondsToday` add the running session themselves. Day keys sort in date order,
 * which trimming and the longest streak rely on.
 */
#include "core/protection_stats.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "core/platform/bounded_json.h"
#include "core/runtime/clock.h"
#include "core/platform/preferences.h"

namespace zelmor {

namespace {

const QString totalSecondsKey = QStringLiteral("stats.totalSeconds");
const QString totalBytesKey = QStringLiteral("stats.totalBytes");
const QString sessionsKey = QStringLiteral("stats.sessions");
const QString dailyKey = QStringLiteral("stats.daily");

struct State {
  bool loaded = false;
  double totalSeconds = 0;
  double totalBytes = 0;
  qint64 sessions = 0;
  std::map<QString, double> daily;
  std::optional<QDateTime> started;
};

State& state() {
  static State instance;
  return instance;
}

QDateTime now() {
  return Clock::current().now().toLocalTime();
}

// Seconds from `from` to `to` in whole milliseconds, none when `to` comes first.
double secondsBetween(const QDateTime& from, const QDateTime& to) {
  return static_cast<double>(std::max<qint64>(from.msecsTo(to), 0)) / 1000.0;
}

// The first moment of `date`: its local midnight, or, when the clocks skip that midnight, the
// first local time that exists on that day.
QDateTime startOfDay(const QDate& date) {
  return date.startOfDay(Qt::LocalTime);
}

// A whole number may be held as an integer, so that is tried when no finite real is found; 0 comes
// last.
double storedNumber(const QString& key) {
  if (const std::optional<double> real = Preferences::realValue(key); real && std::isfinite(*real))
    return *real;
  if (const std::optional<qint64> integer = Preferences::intValue(key)) return static_cast<double>(*integer);
  return 0;
}

std::map<QString, double> storedDaily() {
  std::map<QString, double> daily;
  const std::optional<QString> text = Preferences::textValue(dailyKey);
  if (!text) return daily;
  const nlohmann::ordered_json parsed = parseBoundedJson(*text);
  if (!parsed.is_object()) return daily;
  for (const auto& [name, value] : parsed.items()) {
    const QString key = QString::fromStdString(name);
    const QDate date = QDate::fromString(key, QStringLiteral("yyyy-MM-dd"));
    // Writing the date out again must give the same text, so a stored key has exactly the spelling
    // that lookups build.
    if (!date.isValid() || ProtectionStats::key(date) != key || !value.is_number()) continue;
    const double seconds = value.get<double>();
    if (std::isfinite(seconds)) daily[key] = seconds;
  }
  return daily;
}

}  // namespace

void ProtectionStats::load() {
  if (!Preferences::isLoaded()) Preferences::load();
  // A running session's start stays as it is, so its time is still added when it ends.
  State& s = state();
  s.totalSeconds = storedNumber(totalSecondsKey);
  s.totalBytes = storedNumber(totalBytesKey);
  s.sessions = Preferences::intValue(sessionsKey).value_or(0);
  s.daily = storedDaily();
  s.loaded = true;
}

bool ProtectionStats::isLoaded() {
  return state().loaded;
}

double ProtectionStats::totalSeconds() {
  return state().totalSeconds;
}

double ProtectionStats::totalBytes() {
  return state().totalBytes;
}

qint64 ProtectionStats::sessions() {
  return state().sessions;
}

const std::map<QString, double>& ProtectionStats::daily() {
  return state().daily;
}

std::optional<QDateTime> ProtectionStats::started() {
  return state().started;
}

void ProtectionStats::sessionStarted(const QDateTime& start) {
  State& s = state();
  if (s.started) return;
  s.started = start.toLocalTime();
  ++s.sessions;
  // Today counts as protected from the start on: the day of now, not of the given start.
  s.daily.try_emplace(key(now()), 0.0);
  _save();
}

void ProtectionStats::sessionEnded(double bytes) {
  State& s = state();
  if (!s.started) return;
  QDateTime from = s.started->toLocalTime();
  s.started.reset();
  const QDateTime end = now();
  // From 23:50 to 00:20 the first pass gives 600 seconds to the old day, the second 1200 to the
  // new one, and the total grows by 1800. An end at or before the start adds no time.
  while (from < end) {
    // The next local midnight comes from the next date, never from adding 24 hours.
    const QDateTime midnight = startOfDay(from.date().addDays(1));
    // A midnight is used only when it lies strictly between `from` and the end; otherwise the
    // piece runs to the end, so each pass moves forward and the loop finishes.
    const QDateTime pieceEnd = midnight.isValid() && from < midnight && midnight < end ? midnight : end;
    const double piece = secondsBetween(from, pieceEnd);
    s.daily[key(from)] += piece;
    s.totalSeconds += piece;
    from = pieceEnd;
  }
  s.totalBytes += bytes;
  _save();
}

void ProtectionStats::_save() {
  State& s = state();
  // Before `load` there is nowhere to write: the counts stay in memory and nothing is thrown, so
  // the caller's own work goes on.
  if (!s.loaded) return;
  const QString oldest = key(now().addSecs(-qint64{keptDays} * 24 * 3600));
  // The cut day itself stays: on 2 March of a non-leap year it is 1 January, and 31 December goes.
  s.daily.erase(s.daily.begin(), s.daily.lower_bound(oldest));
  nlohmann::json daily = nlohmann::json::object();
  for (const auto& [day, seconds] : s.daily)
    daily[day.toStdString()] = seconds;
  // Writes that fail keep the values for the rest of the run; nothing here reports them.
  Preferences::setReal(totalSecondsKey, s.totalSeconds);
  Preferences::setReal(totalBytesKey, s.totalBytes);
  Preferences::setInt(sessionsKey, s.sessions);
  Preferences::setText(dailyKey, QString::fromStdString(daily.dump()));
}

double ProtectionStats::seconds(const QDateTime& now) {
  const State& s = state();
  return s.totalSeconds + (s.started ? secondsBetween(*s.started, now) : 0.0);
}

double ProtectionStats::secondsToday(const QDateTime& now) {
  const State& s = state();
  const QDateTime local = now.toLocalTime();
  const auto entry = s.daily.find(key(local));
  double today = entry == s.daily.end() ? 0.0 : entry->second;
  // A session begun at 22:00 yesterday counts from midnight only, so at 01:30 it adds 5400
  // seconds.
  if (s.started) today += secondsBetween(std::max(s.started->toLocalTime(), startOfDay(local.date())), local);
  return today;
}

bool ProtectionStats::isProtectedOn(const QDate& day, const QDateTime& now) {
  const State& s = state();
  const QString dayKey = key(day);
  // An entry of 0 seconds is enough. After midnight a running session has no entry for the new day
  // yet, so the second test covers it.
  return s.daily.count(dayKey) > 0 || (dayKey == key(now) && s.started);
}

bool ProtectionStats::isProtectedToday() {
  const QDateTime current = now();
  return isProtectedOn(current.date(), current);
}

std::vector<std::pair<QDate, bool>> ProtectionStats::week(const QDate& date) {
  const State& s = state();
  // `dayOfWeek` runs from 1 for Monday to 7 for Sunday: a Wednesday goes back 2 days, a Sunday 6.
  const QDate monday = date.addDays(1 - date.dayOfWeek());
  const QString dateKey = key(date);
  std::vector<std::pair<QDate, bool>> days;
  for (int i = 0; i < 7; ++i) {
    const QDate day = monday.addDays(i);
    const QString dayKey = key(day);
    days.emplace_back(day, s.daily.count(dayKey) > 0 || (dayKey == dateKey && s.started));
  }
  return days;
}

int ProtectionStats::streak() {
  const QDateTime current = now();
  QDate day = current.date();
  if (!isProtectedOn(day, current)) day = day.addDays(-1);
  int count = 0;
  for (; isProtectedOn(day, current); day = day.addDays(-1))
    ++count;
  return count;
}

int ProtectionStats::bestStreak() {
  int best = 0;
  int run = 0;
  QDate previous;
  for (const auto& [dayKey, seconds] : state().daily) {
    const QDate day = QDate::fromString(dayKey, QStringLiteral("yyyy-MM-dd"));
    // Entries on the 1st, 2nd and 4th give runs of 1, 2 and 1: a gap starts over at 1, as does the
    // first entry.
    run = previous.isValid() && day.isValid() && previous.addDays(1) == day ? run + 1 : 1;
    best = std::max(best, run);
    previous = day;
  }
  // `streak` can be longer by today, which a running session protects before it has an entry.
  return std::max(best, streak());
}

// Without the zero padding, month 10 would sort before month 9.
QString ProtectionStats::key(const QDate& date) {
  return QStringLiteral("%1-%2-%3")
      .arg(date.year(), 4, 10, QLatin1Char('0'))
      .arg(date.month(), 2, 10, QLatin1Char('0'))
      .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString ProtectionStats::key(const QDateTime& time) {
  return key(time.toLocalTime().date());
}

// Clears the loaded mark too, so nothing is written until the next `load`.
void ProtectionStats::resetForTesting() {
  state() = State{};
}

}  // namespace zelmor
