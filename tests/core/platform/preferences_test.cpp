/*
 * Tests the preference store against a real file in a temporary folder. Most tests write through
 * the setters or put raw bytes in the file, call load(), and then check the typed reads, so that
 * the file and not the memory is what counts. The second fixture covers files that cannot be read:
 * load() moves them aside under a time-stamped name, starts empty and logs a line. Its clock moves
 * only when a test advances it, which makes those names predictable.
 */
#include "core/platform/preferences.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "tests/core/app_test_folder.h"
#include "tests/support/app_log_lines.h"
#include "tests/support/manual_clock.h"

namespace {

using zelmor::Preferences;
using zelmor::testing::ManualClock;

class PreferencesTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    // The folder is not made here, so a first write through the store has to make it.
    _path = _dir.filePath(QStringLiteral("config/Zelmor/preferences.json"));
    // With a path the store is ready for writes at once; without one, as in TearDown, it counts as
    // not loaded.
    Preferences::resetForTesting(_path);
  }
  void TearDown() override { Preferences::resetForTesting(); }

  // Replaces the file behind the store's back; the store sees the new content only after the next
  // load().
  void writeFile(const QByteArray& content) {
    QFile file(_path);
    ASSERT_TRUE(QFileInfo(_path).dir().mkpath(QStringLiteral(".")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }

  QTemporaryDir _dir;
  QString _path;
};

TEST_F(PreferencesTest, EveryTypeRoundTripsThroughTheFile) {
  EXPECT_TRUE(Preferences::setBool(QStringLiteral("privacyAnswered"), true));
  // This is 2^53 + 1, the first whole number a double cannot hold. Passing through one would bring
  // it back as 9007199254740992.
  EXPECT_TRUE(Preferences::setInt(QStringLiteral("stats.bytes"), 9'007'199'254'740'993LL));
  EXPECT_TRUE(Preferences::setReal(QStringLiteral("stats.ratio"), 0.1));
  // A whole real must be written with its fraction, or the strict reads would take it for an
  // integer after loading.
  EXPECT_TRUE(Preferences::setReal(QStringLiteral("stats.whole"), 2.0));
  EXPECT_TRUE(Preferences::setText(QStringLiteral("servers.choice"), QStringLiteral("Zürich \"Altstadt\"")));
  EXPECT_TRUE(Preferences::setTextList(QStringLiteral("servers.favorites"),
                                       {QStringLiteral("Paris"), QStringLiteral("Москва")}));
  ASSERT_TRUE(QFile::exists(_path));
  // Neither the group nor others may read the file.
  EXPECT_EQ(QFile(_path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

  Preferences::load(_path);
  EXPECT_EQ(Preferences::boolValue(QStringLiteral("privacyAnswered")), true);
  EXPECT_EQ(Preferences::intValue(QStringLiteral("stats.bytes")), 9'007'199'254'740'993LL);
  EXPECT_EQ(Preferences::realValue(QStringLiteral("stats.ratio")), 0.1);
  EXPECT_EQ(Preferences::realValue(QStringLiteral("stats.whole")), 2.0);
  EXPECT_EQ(Preferences::textValue(QStringLiteral("servers.choice")), QStringLiteral("Zürich \"Altstadt\""));
  EXPECT_EQ(Preferences::textListValue(QStringLiteral("servers.favorites")),
            QStringList({QStringLiteral("Paris"), QStringLiteral("Москва")}));
}

TEST_F(PreferencesTest, TypedReadsAreStrict) {
  // 3 and 3.0 differ only in the way they are written, and that decides between integer and real.
  // One number among the texts spoils a whole list.
  writeFile(R"({"b": true, "i": 3, "r": 3.0, "t": "3", "l": ["a", "b"], "mixed": ["a", 1], "n": null})");
  Preferences::load(_path);
  const QString all[] = {QStringLiteral("b"), QStringLiteral("i"), QStringLiteral("r"),
                         QStringLiteral("t"), QStringLiteral("l"), QStringLiteral("mixed"),
                         QStringLiteral("n")};
  // Each read accepts exactly one of the keys and converts nothing: "3" is not an integer, and 3
  // is not a real. "mixed" and "n" suit none of the reads but still count as present.
  for (const QString& key : all) {
    SCOPED_TRACE(key.toStdString());
    EXPECT_EQ(Preferences::boolValue(key).has_value(), key == QStringLiteral("b"));
    EXPECT_EQ(Preferences::intValue(key).has_value(), key == QStringLiteral("i"));
    EXPECT_EQ(Preferences::realValue(key).has_value(), key == QStringLiteral("r"));
    EXPECT_EQ(Preferences::textValue(key).has_value(), key == QStringLiteral("t"));
    EXPECT_EQ(Preferences::textListValue(key).has_value(), key == QStringLiteral("l"));
    EXPECT_TRUE(Preferences::contains(key));
  }
  EXPECT_FALSE(Preferences::contains(QStringLiteral("absent")));
}

TEST_F(PreferencesTest, EnumerationIsSortedWithACanonicalTextPerValue) {
  // The keys are out of order in the file, so the sorted result cannot come from the file's own
  // order.
  writeFile(R"({"z": "text", "a.bool": false, "m.int": -42, "m.real": 2.5, "m.whole": 4.0,
                "l": ["x", "y z"], "odd": {"k": 1}})");
  Preferences::load(_path);
  EXPECT_EQ(Preferences::keys(),
            QStringList({QStringLiteral("a.bool"), QStringLiteral("l"), QStringLiteral("m.int"),
                         QStringLiteral("m.real"), QStringLiteral("m.whole"), QStringLiteral("odd"),
                         QStringLiteral("z")}));
  EXPECT_EQ(Preferences::canonicalText(QStringLiteral("a.bool")), QStringLiteral("false"));
  EXPECT_EQ(Preferences::canonicalText(QStringLiteral("m.int")), QStringLiteral("-42"));
  EXPECT_EQ(Preferences::canonicalText(QStringLiteral("m.real")), QStringLiteral("2.5"));
  EXPECT_EQ(Preferences::canonicalText(QStringLiteral("m.whole")), QStringLiteral("4.0"));
  // List items are joined without quotes, while a value of no supported type, such as "odd", gives
  // its compact JSON.
  EXPECT_EQ(Preferences::canonicalText(QStringLiteral("l")), QStringLiteral("[x, y z]"));
  EXPECT_EQ(Preferences::canonicalText(QStringLiteral("z")), QStringLiteral("text"));
  EXPECT_EQ(Preferences::canonicalText(QStringLiteral("odd")), QStringLiteral(R"({"k":1})"));
  // A null string sets an absent key apart from one that holds an empty text.
  EXPECT_TRUE(Preferences::canonicalText(QStringLiteral("absent")).isNull());
}

TEST_F(PreferencesTest, RemoveTakesTheKeyOffTheFile) {
  ASSERT_TRUE(Preferences::setText(QStringLiteral("support.email"), QStringLiteral("a@b.c")));
  ASSERT_TRUE(Preferences::setBool(QStringLiteral("keep"), true));
  EXPECT_TRUE(Preferences::remove(QStringLiteral("support.email")));
  // Loading again shows that the key is gone from the file and not only from memory.
  Preferences::load(_path);
  EXPECT_EQ(Preferences::keys(), QStringList{QStringLiteral("keep")});
}

TEST_F(PreferencesTest, BeforeLoadWritesFailAndReadsAreAbsent) {
  writeFile(R"({"k": true})");
  // Drops the loaded state but leaves the file just written in place.
  Preferences::resetForTesting();
  EXPECT_FALSE(Preferences::isLoaded());
  EXPECT_FALSE(Preferences::boolValue(QStringLiteral("k")).has_value());
  EXPECT_FALSE(Preferences::setBool(QStringLiteral("k"), false));
  EXPECT_TRUE(Preferences::keys().isEmpty());
  Preferences::load(_path);
  // Still true: the refused write changed neither the file nor what is loaded from it.
  EXPECT_EQ(Preferences::boolValue(QStringLiteral("k")), true);
}

TEST_F(PreferencesTest, AMalformedFileLoadsEmptyAndTheNextWriteReplacesIt) {
  writeFile("{not json");
  Preferences::load(_path);
  EXPECT_TRUE(Preferences::isLoaded());
  EXPECT_TRUE(Preferences::keys().isEmpty());
  ASSERT_TRUE(Preferences::setInt(QStringLiteral("n"), 1));
  Preferences::load(_path);
  EXPECT_EQ(Preferences::intValue(QStringLiteral("n")), 1);
}

TEST_F(PreferencesTest, AWriteThatCannotReachTheDiskFailsButTheValueIsHeld) {
  writeFile("{}");
  // A file where the folder should be: the store's folder cannot be made.
  const QString blocked = _dir.filePath(QStringLiteral("blocker/preferences.json"));
  // A plain file now has the name the store needs for its folder, so the write below must fail.
  QFile blocker(_dir.filePath(QStringLiteral("blocker")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  Preferences::resetForTesting(blocked);
  EXPECT_FALSE(Preferences::setBool(QStringLiteral("k"), true));
  // The false above speaks of the disk alone; the new value is still in use for this run.
  EXPECT_EQ(Preferences::boolValue(QStringLiteral("k")), true);
  EXPECT_FALSE(Preferences::setReal(QStringLiteral("nan"), std::nan("")));
}

// A file that cannot be read is moved aside before anything can replace it.
class UnreadablePreferencesTest : public PreferencesTest {
protected:
  QString folder() const { return QFileInfo(_path).absolutePath(); }
  // The pattern also matches names without a time stamp, such as the hand-made one below. Sorting
  // by name puts stamped copies in order of time.
  QStringList badCopies() const {
    return QDir(folder()).entryList({QStringLiteral("preferences.json.bad-*")}, QDir::Files, QDir::Name);
  }
  // UTC to the millisecond, such as 20240102T030405006Z. It equals the stamp in a copy's name only
  // if the clock has not been advanced since the load.
  QString stampNow() const {
    return _clock.now().toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'"));
  }
  // A file that cannot be opened gives an empty array, which fails a comparison with the expected
  // bytes.
  QByteArray contentOf(const QString& name) const {
    QFile file(QDir(folder()).filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  QStringList printLines() const { return zelmor::testing::appLogLines(QStringLiteral("print")); }

  zelmor::testing::AppTestFolder _log;  // the app log, which receives the debug line
  ManualClock _clock;
};

// A file nested deeper than the bound is unreadable as a whole; one at the bound is read.
TEST_F(UnreadablePreferencesTest, AFileNestedDeeperThan64LevelsIsKeptBesideTheNewStore) {
  // The outer object is a level of its own, so depth 64 means 63 arrays inside it.
  const auto nested = [](int depth) {
    const auto arrays = static_cast<qsizetype>(depth - 1);
    return R"({"privacyAnswered": true, "deep": )" + QByteArray(arrays, '[') + QByteArray(arrays, ']') + "}";
  };
  writeFile(nested(64));
  Preferences::load(_path);
  EXPECT_EQ(Preferences::boolValue(QStringLiteral("privacyAnswered")), true);
  EXPECT_TRUE(badCopies().isEmpty());

  const QByteArray deep = nested(65);
  writeFile(deep);
  Preferences::load(_path);
  EXPECT_TRUE(Preferences::isLoaded());
  // privacyAnswered lies at the top and could be read, but nothing is taken from a file that is
  // refused.
  EXPECT_TRUE(Preferences::keys().isEmpty());
  const QString copy = QStringLiteral("preferences.json.bad-") + stampNow();
  EXPECT_EQ(badCopies(), QStringList{copy});
  EXPECT_EQ(contentOf(copy), deep);
  EXPECT_TRUE(printLines().contains(QStringLiteral("[Preferences] reading ") + _path +
                                    QStringLiteral(" failed: not a JSON object; kept as ") + copy))
      << printLines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(UnreadablePreferencesTest, OneBadByteKeepsTheFileBesideTheNewStoreWithADebugLine) {
  const QByteArray good =
      R"({"privacyAnswered": true, "isOnboardingPassed": true, "support.email": "a@b.c"})";
  // Each case changes one byte: the first of `where` in the file.
  const struct {
    const char* name;
    const char* where;
    char byte;
  } cases[] = {
      {"the opening brace lost", "{", ' '},
      {"a colon turned into a letter", ":", 'x'},
      {"a control character inside a key", "Onboarding", '\x01'},
      {"a byte that is no UTF-8 inside a text", "b.c", '\xff'},
      {"a NUL inside a text", "@", '\0'},
      {"the closing brace lost", "}", ' '},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray bad = good;
    bad[good.indexOf(c.where)] = c.byte;
    // Clears the store and the copy of the case before, so that each case can expect exactly one
    // copy.
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    writeFile(bad);
    // Makes the file private first, as the store would, because the check below is that the copy
    // is no more open than that.
    ASSERT_TRUE(QFile(_path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    Preferences::load(_path);
    EXPECT_TRUE(Preferences::isLoaded());
    EXPECT_TRUE(Preferences::keys().isEmpty());
    EXPECT_FALSE(Preferences::boolValue(QStringLiteral("privacyAnswered")).has_value());

    const QString copy = QStringLiteral("preferences.json.bad-") + stampNow();
    EXPECT_EQ(badCopies(), QStringList{copy});
    EXPECT_EQ(contentOf(copy), bad);
    // The copy holds what the store held: still readable by the user alone.
    EXPECT_EQ(QFile(QDir(folder()).filePath(copy)).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              0);
    EXPECT_TRUE(printLines().contains(QStringLiteral("[Preferences] reading ") + _path +
                                      QStringLiteral(" failed: not a JSON object; kept as ") + copy))
        << printLines().join(QLatin1Char('\n')).toStdString();

    // The first answer given afterwards makes a new store; the copy stays as it was.
    ASSERT_TRUE(Preferences::setBool(QStringLiteral("privacyAnswered"), true));
    // The new store holds just the one answer: nothing from the damaged file is merged in.
    Preferences::load(_path);
    EXPECT_EQ(Preferences::keys(), QStringList{QStringLiteral("privacyAnswered")});
    EXPECT_EQ(badCopies(), QStringList{copy});
    EXPECT_EQ(contentOf(copy), bad);
    // Gives the next case a time stamp of its own.
    _clock.advance(std::chrono::seconds(1));
  }
}

TEST_F(UnreadablePreferencesTest, OnlyTheNewestThreeCopiesAreKeptAndForeignFilesAreLeftAlone) {
  QDir(folder()).mkpath(QStringLiteral("."));
  // It has the prefix of a copy but no time stamp, so it must be neither deleted nor counted among
  // the three.
  QFile foreign(QDir(folder()).filePath(QStringLiteral("preferences.json.bad-by-hand")));
  ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
  foreign.close();

  QStringList made;
  for (int round = 0; round < 5; ++round) {
    writeFile("{\"round\": " + QByteArray::number(round));  // never closed
    Preferences::load(_path);
    // Taken before the clock moves on, while it still shows the time of the load.
    made.append(QStringLiteral("preferences.json.bad-") + stampNow());
    // A day, a minute and a millisecond apart: the names still sort by time.
    _clock.advance(round % 2 == 0 ? std::chrono::milliseconds(86'400'000)
                                  : std::chrono::milliseconds(61'001));
  }
  // Of rounds 0 to 4 the first two are dropped, which leaves the copies of rounds 2, 3 and 4.
  QStringList expected = made.mid(2);
  expected.append(QStringLiteral("preferences.json.bad-by-hand"));
  // badCopies() returns its names sorted, so the expected list has to be sorted too.
  expected.sort();
  EXPECT_EQ(badCopies(), expected);
  EXPECT_EQ(contentOf(made[4]), QByteArray("{\"round\": 4"));
  EXPECT_EQ(contentOf(made[2]), QByteArray("{\"round\": 2"));
  // The unreadable file is moved and not copied, so its old place stays empty until the next
  // write.
  EXPECT_FALSE(QFile::exists(_path));
}

TEST_F(UnreadablePreferencesTest, CopiesWithinOneMillisecondGetTheirOwnNames) {
  // The clock stands still, so all four copies share one stamp. The first takes the plain name and
  // the others add -001 to -003; the limit of three then drops the plain one, which is the oldest.
  for (int round = 0; round < 4; ++round) {
    writeFile("[" + QByteArray::number(round) + "]");  // JSON, but not an object
    Preferences::load(_path);
  }
  const QString stamp = QStringLiteral("preferences.json.bad-") + stampNow();
  EXPECT_EQ(badCopies(), QStringList({stamp + QStringLiteral("-001"), stamp + QStringLiteral("-002"),
                                      stamp + QStringLiteral("-003")}));
  EXPECT_EQ(contentOf(stamp + QStringLiteral("-003")), QByteArray("[3]"));
}

TEST_F(UnreadablePreferencesTest, AMissingOrSoundFileIsNeverMovedAside) {
  // No file exists yet at this first load, which is the ordinary first start and not a failure.
  Preferences::load(_path);
  writeFile(R"({"k": 1})");
  Preferences::load(_path);
  EXPECT_EQ(Preferences::intValue(QStringLiteral("k")), 1);
  EXPECT_TRUE(badCopies().isEmpty());
  // Neither load may log anything about the store.
  EXPECT_TRUE(printLines().filter(QStringLiteral("[Preferences]")).isEmpty());
}

}  // namespace
