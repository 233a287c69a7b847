// Protection statistics in fixed time zones (TZ set per test), on the manual clock.
#include "core/protection_stats.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>

#include "tests/support/manual_clock.h"
#include "core/platform/preferences.h"
#include "tests/support/scoped_env.h"

namespace {

using namespace std::chrono_literals;
using zelmor::testing::ManualClock;
using zelmor::Preferences;
using zelmor::ProtectionStats;
using zelmor::testing::ScopedEnv;
using Days = std::map<std::string, double>;

// The days in memory, keyed by plain text for comparing with literals.
Days days() {
  Days plain;
  for (const auto& [key, seconds] : ProtectionStats::daily())
    plain[key.toStdString()] = seconds;
  return plain;
}

// The process's local time zone for the life of the object.
class ScopedTimeZone {
public:
  explicit ScopedTimeZone(const char* zone) {
    _env.emplace("TZ", QByteArray(zone));
    tzset();
    EXPECT_TRUE(QTimeZone(QByteArray(zone)).isValid()) << zone << " is not in this machine's time-zone data";
  }
  ~ScopedTimeZone() {
    _env.reset();
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
  std::optional<ScopedEnv> _env;
};

// A local time of the zone in force.
QDateTime at(int year, int month, int day, int hour, int minute = 0, int second = 0, int ms = 0) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms));
}

class ProtectionStatsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    Preferences::resetForTesting(preferencesFile());
    ProtectionStats::resetForTesting();
  }
  void TearDown() override {
    ProtectionStats::resetForTesting();
    Preferences::resetForTesting();
  }

  QString preferencesFile() const { return _dir.filePath(QStringLiteral("preferences.json")); }

  // A session of the clock's own time, from now to `end`.
  static void session(ManualClock& clock, const QDateTime& end, double bytes = 0) {
    ProtectionStats::sessionStarted(clock.now());
    clock.advance(std::chrono::milliseconds(clock.now().msecsTo(end)));
    ProtectionStats::sessionEnded(bytes);
  }

  // Stored days as the preference holds them, then loaded.
  static void storeDays(const std::vector<std::string>& keys) {
    nlohmann::json daily = nlohmann::json::object();
    for (const std::string& key : keys)
      daily[key] = 60.0;
    Preferences::setText(QStringLiteral("stats.daily"), QString::fromStdString(daily.dump()));
    ProtectionStats::load();
  }

  QTemporaryDir _dir;
};

TEST_F(ProtectionStatsTest, ASessionIsSplitAtTheLocalMidnightsOfTheDaysItCovers) {
  const struct {
    const char* zone;
    QDateTime (*start)();
    QDateTime (*end)();
    Days days;
  } cases[] = {
      {"UTC",
       [] { return at(2024, 6, 10, 23, 30); },
       [] { return at(2024, 6, 11, 0, 45); },
       {{"2024-06-10", 1800}, {"2024-06-11", 2700}}},
      // Clocks go forward on 31 March: a day of 23 hours.
      {"Europe/Berlin",
       [] { return at(2024, 3, 30, 23); },
       [] { return at(2024, 4, 1, 1); },
       {{"2024-03-30", 3600}, {"2024-03-31", 82800}, {"2024-04-01", 3600}}},
      // Clocks go back on 27 October: a day of 25 hours.
      {"Europe/Berlin",
       [] { return at(2024, 10, 26, 23); },
       [] { return at(2024, 10, 28, 1); },
       {{"2024-10-26", 3600}, {"2024-10-27", 90000}, {"2024-10-28", 3600}}},
      // Clocks went forward at midnight on 4 November 2018: that day began at 01:00.
      {"America/Sao_Paulo",
       [] { return at(2018, 11, 3, 23); },
       [] { return at(2018, 11, 4, 2); },
       {{"2018-11-03", 3600}, {"2018-11-04", 3600}}},
      {"America/Sao_Paulo",
       [] { return at(2018, 11, 3, 12); },
       [] { return at(2018, 11, 5, 12); },
       {{"2018-11-03", 43200}, {"2018-11-04", 82800}, {"2018-11-05", 43200}}},
      // Whole milliseconds, to the thousandth of a second.
      {"UTC",
       [] { return at(2024, 6, 10, 10, 0, 0, 0); },
       [] { return at(2024, 6, 10, 10, 0, 1, 999); },
       {{"2024-06-10", 1.999}}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.zone) + " " + row.start().toString(Qt::ISODate).toStdString());
    const ScopedTimeZone zone(row.zone);
    Preferences::resetForTesting(preferencesFile());
    ProtectionStats::resetForTesting();
    ProtectionStats::load();
    ManualClock clock(row.start());
    session(clock, row.end(), 512);
    EXPECT_EQ(days(), row.days);
    double total = 0;
    for (const auto& [day, seconds] : row.days)
      total += seconds;
    EXPECT_DOUBLE_EQ(ProtectionStats::totalSeconds(), total);
    EXPECT_EQ(ProtectionStats::totalBytes(), 512);
    EXPECT_EQ(ProtectionStats::sessions(), 1);
    EXPECT_FALSE(ProtectionStats::started());
  }
}

TEST_F(ProtectionStatsTest, AStartMarksTheDayOfNowAndTheRunningTimeCountsUntilTheEnd) {
  const ScopedTimeZone zone("Europe/Berlin");
  ProtectionStats::load();
  ManualClock clock(at(2024, 5, 2, 0, 10));
  // The tunnel came up before midnight (the service reports it in UTC); it is now after.
  const QDateTime since = at(2024, 5, 1, 23, 50).toUTC();
  ProtectionStats::sessionStarted(since);
  EXPECT_EQ(days(), (Days{{"2024-05-02", 0}}));
  EXPECT_EQ(ProtectionStats::started(), since);
  EXPECT_EQ(ProtectionStats::sessions(), 1);
  EXPECT_TRUE(ProtectionStats::isProtectedToday());
  EXPECT_DOUBLE_EQ(ProtectionStats::seconds(clock.now()), 1200);
  EXPECT_DOUBLE_EQ(ProtectionStats::secondsToday(clock.now()), 600);

  // A second start while one runs changes nothing.
  ProtectionStats::sessionStarted(clock.now());
  EXPECT_EQ(ProtectionStats::started(), since);
  EXPECT_EQ(ProtectionStats::sessions(), 1);

  clock.advance(10min);
  ProtectionStats::sessionEnded(1000);
  EXPECT_EQ(days(), (Days{{"2024-05-01", 600}, {"2024-05-02", 1200}}));
  EXPECT_DOUBLE_EQ(ProtectionStats::seconds(clock.now()), 1800);
  EXPECT_DOUBLE_EQ(ProtectionStats::secondsToday(clock.now()), 1200);

  // An end while none runs changes nothing, not even the bytes.
  ProtectionStats::sessionEnded(5000);
  EXPECT_EQ(ProtectionStats::totalBytes(), 1000);
  EXPECT_DOUBLE_EQ(ProtectionStats::totalSeconds(), 1800);

  // A session within one second: today about 0 more, and protected.
  clock.setNow(at(2024, 5, 3, 9, 0, 0, 200));
  session(clock, at(2024, 5, 3, 9, 0, 0, 450));
  EXPECT_DOUBLE_EQ(ProtectionStats::daily().at(QStringLiteral("2024-05-03")), 0.25);
  EXPECT_TRUE(ProtectionStats::isProtectedToday());
  EXPECT_EQ(ProtectionStats::sessions(), 2);
}

TEST_F(ProtectionStatsTest, TheStreakRunsToTodayOrYesterdayAndCountsARunningSession) {
  const ScopedTimeZone zone("Europe/Berlin");
  ManualClock clock(at(2024, 3, 31, 12));
  storeDays({"2024-03-29", "2024-03-30"});
  EXPECT_FALSE(ProtectionStats::isProtectedToday());
  EXPECT_EQ(ProtectionStats::streak(), 2);
  ProtectionStats::sessionStarted(clock.now());
  EXPECT_EQ(ProtectionStats::streak(), 3);
  ProtectionStats::sessionEnded(0);

  // Nothing yesterday or today: 0, whatever came before.
  clock.setNow(at(2024, 4, 2, 12));
  EXPECT_EQ(ProtectionStats::streak(), 0);
  EXPECT_EQ(ProtectionStats::bestStreak(), 3);

  // Running since before midnight: today has no entry yet and still counts.
  storeDays({"2024-04-01"});
  clock.setNow(at(2024, 4, 1, 23, 30));
  ProtectionStats::sessionStarted(clock.now());
  clock.advance(1h);
  EXPECT_EQ(ProtectionStats::daily().count(QStringLiteral("2024-04-02")), 0u);
  EXPECT_TRUE(ProtectionStats::isProtectedOn(QDate(2024, 4, 2), clock.now()));
  EXPECT_FALSE(ProtectionStats::isProtectedOn(QDate(2024, 4, 2), at(2024, 4, 3, 1)));
  EXPECT_EQ(ProtectionStats::streak(), 2);
}

TEST_F(ProtectionStatsTest, TheBestStreakIsTheLongestRunOfCalendarDays) {
  const ScopedTimeZone zone("Europe/Berlin");  // clocks change on 2024-03-31
  ManualClock clock(at(2024, 4, 20, 12));
  const struct {
    std::vector<std::string> keys;
    int best;
  } cases[] = {
      {{"2024-03-30", "2024-03-31", "2024-04-01"}, 3},
      {{"2024-03-30", "2024-04-01", "2024-04-02"}, 2},
      {{"2024-02-28", "2024-02-29", "2024-03-01", "2024-03-03"}, 3},
      {{"2024-04-10"}, 1},
      {{}, 0},
      {{"2024-04-01", "2024-04-18", "2024-04-19", "2024-04-20"}, 3},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.keys.empty() ? std::string("none") : row.keys.front());
    storeDays(row.keys);
    EXPECT_EQ(ProtectionStats::bestStreak(), row.best);
  }

  // A session running since yesterday makes today's streak longer than the stored days' runs.
  storeDays({"2024-04-18"});
  clock.setNow(at(2024, 4, 19, 23));
  ProtectionStats::sessionStarted(clock.now());
  clock.advance(13h);
  EXPECT_EQ(ProtectionStats::daily().size(), 2u);
  EXPECT_EQ(ProtectionStats::bestStreak(), 3);
}

TEST_F(ProtectionStatsTest, EachSaveDropsTheDaysOlderThanSixtyDays) {
  const ScopedTimeZone zone("Europe/Berlin");
  ManualClock clock(at(2024, 6, 1, 12));
  // 60 days of 24 hours before now is 2 April, 12:00 (after the clocks went forward).
  storeDays(
      {"2024-03-28", "2024-03-29", "2024-03-30", "2024-03-31", "2024-04-01", "2024-04-02", "2024-05-30"});
  EXPECT_EQ(ProtectionStats::bestStreak(), 6);  // dropped only at a save
  ProtectionStats::sessionStarted(clock.now());
  EXPECT_EQ(days(), (Days{{"2024-04-02", 60}, {"2024-05-30", 60}, {"2024-06-01", 0}}));
  EXPECT_EQ(ProtectionStats::bestStreak(), 1);
  const nlohmann::json stored = nlohmann::json::parse(
      Preferences::textValue(QStringLiteral("stats.daily")).value_or(QString()).toStdString());
  EXPECT_EQ(stored, (nlohmann::json{{"2024-04-02", 60.0}, {"2024-05-30", 60.0}, {"2024-06-01", 0.0}}));
}

TEST_F(ProtectionStatsTest, TheWeekRunsFromMondayToSunday) {
  const ScopedTimeZone zone("Europe/Berlin");
  ManualClock clock(at(2024, 3, 31, 20));
  storeDays({"2024-03-24", "2024-03-26", "2024-04-01"});
  ProtectionStats::sessionStarted(at(2024, 3, 29, 9).toUTC());  // marks today, 31 March
  const std::vector<std::pair<QDate, bool>> sunday = ProtectionStats::week(QDate(2024, 3, 31));
  const std::vector<std::pair<QDate, bool>> expected{{QDate(2024, 3, 25), false}, {QDate(2024, 3, 26), true},
                                                     {QDate(2024, 3, 27), false}, {QDate(2024, 3, 28), false},
                                                     {QDate(2024, 3, 29), false}, {QDate(2024, 3, 30), false},
                                                     {QDate(2024, 3, 31), true}};
  EXPECT_EQ(sunday, expected);
  // The same week from a Wednesday, where the running session counts for that Wednesday.
  std::vector<std::pair<QDate, bool>> fromWednesday = expected;
  fromWednesday[2].second = true;
  EXPECT_EQ(ProtectionStats::week(QDate(2024, 3, 27)), fromWednesday);
  // A running session counts for the given date only, not for another day without an entry.
  const auto monday = ProtectionStats::week(QDate(2024, 4, 1));
  EXPECT_EQ(monday.front(), std::make_pair(QDate(2024, 4, 1), true));
  EXPECT_EQ(monday.back(), std::make_pair(QDate(2024, 4, 7), false));
  const auto wednesday = ProtectionStats::week(QDate(2024, 4, 3));
  EXPECT_EQ(wednesday[2], std::make_pair(QDate(2024, 4, 3), true));
  EXPECT_EQ(wednesday[3], std::make_pair(QDate(2024, 4, 4), false));
}

TEST_F(ProtectionStatsTest, TheKeyIsTheLocalDateWithAFourDigitYear) {
  const ScopedTimeZone zone("America/Sao_Paulo");
  EXPECT_EQ(ProtectionStats::key(QDate(2024, 1, 2)), QStringLiteral("2024-01-02"));
  EXPECT_EQ(ProtectionStats::key(QDate(987, 6, 5)), QStringLiteral("0987-06-05"));
  EXPECT_EQ(ProtectionStats::key(QDate(12, 12, 31)), QStringLiteral("0012-12-31"));
  EXPECT_EQ(ProtectionStats::key(QDate(12345, 1, 1)), QStringLiteral("12345-01-01"));
  // 01:30 UTC on 5 November is still the 4th in São Paulo.
  EXPECT_EQ(ProtectionStats::key(QDateTime(QDate(2018, 11, 5), QTime(1, 30), Qt::UTC)),
            QStringLiteral("2018-11-04"));
}

TEST_F(ProtectionStatsTest, LoadReadsBackWhatTheSavesWrote) {
  const ScopedTimeZone zone("Europe/Berlin");
  ProtectionStats::load();
  ManualClock clock(at(2024, 3, 30, 23));
  session(clock, at(2024, 4, 1, 1), 1.5e9);
  clock.advance(2h);
  session(clock, at(2024, 4, 1, 3, 30, 0, 125), 2048);
  const Days daily = days();
  EXPECT_EQ(daily, (Days{{"2024-03-30", 3600}, {"2024-03-31", 82800}, {"2024-04-01", 3600 + 1800.125}}));

  // A new run of the app: the store read from its file.
  Preferences::load(preferencesFile());
  ProtectionStats::resetForTesting();
  ProtectionStats::load();
  EXPECT_EQ(days(), daily);
  EXPECT_DOUBLE_EQ(ProtectionStats::totalSeconds(), 90000 + 1800.125);
  EXPECT_DOUBLE_EQ(ProtectionStats::totalBytes(), 1.5e9 + 2048);
  EXPECT_EQ(ProtectionStats::sessions(), 2);
  EXPECT_FALSE(ProtectionStats::started());
  EXPECT_EQ(Preferences::realValue(QStringLiteral("stats.totalSeconds")), 90000 + 1800.125);
  EXPECT_EQ(Preferences::intValue(QStringLiteral("stats.sessions")), 2);
}

TEST_F(ProtectionStatsTest, WhatCannotBeReadLoadsAsNothing) {
  const ScopedTimeZone zone("UTC");
  ManualClock clock(at(2024, 6, 10, 12));
  const struct {
    const char* name;
    QString daily;
    Days expected;
  } cases[] = {
      {"not JSON", QStringLiteral("{\"2024-06-01\": 5"), {}},
      {"not an object", QStringLiteral("[1, 2]"), {}},
      {"nested too deep", QString(200, QLatin1Char('[')) + QString(200, QLatin1Char(']')), {}},
      {"entries that are no day or no number",
       QStringLiteral(R"({"2024-06-01": 5, "2024-06-02": "x", "nonsense": 3, "2024-6-3": 4, "2024-02-30": 1,)"
                      R"( "2024-06-04": 7.5, "2024-06-05": null})"),
       {{"2024-06-01", 5}, {"2024-06-04", 7.5}}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    Preferences::setText(QStringLiteral("stats.daily"), row.daily);
    Preferences::setInt(QStringLiteral("stats.totalSeconds"), 42);  // a whole number, as an integer
    Preferences::setText(QStringLiteral("stats.totalBytes"), QStringLiteral("many"));
    ProtectionStats::load();
    EXPECT_EQ(days(), row.expected);
    EXPECT_EQ(ProtectionStats::totalSeconds(), 42);
    EXPECT_EQ(ProtectionStats::totalBytes(), 0);
    EXPECT_EQ(ProtectionStats::sessions(), 0);
  }
  // The next save writes the readable days back.
  ProtectionStats::sessionStarted(clock.now());
  EXPECT_EQ(Preferences::textValue(QStringLiteral("stats.daily")),
            QStringLiteral(R"({"2024-06-01":5.0,"2024-06-04":7.5,"2024-06-10":0.0})"));
}

TEST_F(ProtectionStatsTest, ASessionBeforeLoadWritesNothingAndThrowsNothing) {
  const ScopedTimeZone zone("Europe/Berlin");
  ManualClock clock(at(2024, 3, 30, 23));
  EXPECT_NO_THROW(session(clock, at(2024, 3, 31, 1), 100));
  EXPECT_TRUE(Preferences::keys().isEmpty());
  EXPECT_FALSE(QFile::exists(preferencesFile()));
  // The counts stay in memory until the stored ones are loaded.
  EXPECT_EQ(ProtectionStats::sessions(), 1);
  EXPECT_DOUBLE_EQ(ProtectionStats::totalSeconds(), 7200);
  EXPECT_EQ(days(), (Days{{"2024-03-30", 3600}, {"2024-03-31", 3600}}));
  EXPECT_FALSE(ProtectionStats::isLoaded());
  ProtectionStats::load();
  EXPECT_EQ(ProtectionStats::sessions(), 0);
  EXPECT_TRUE(ProtectionStats::daily().empty());
}

}  // namespace
