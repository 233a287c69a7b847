#include "core/platform/preferences.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using zelmor::Preferences;

class PreferencesTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    _path = _dir.filePath(QStringLiteral("config/Zelmor/preferences.json"));
    Preferences::resetForTesting(_path);
  }
  void TearDown() override { Preferences::resetForTesting(); }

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
  EXPECT_TRUE(Preferences::setInt(QStringLiteral("stats.bytes"), 9'007'199'254'740'993LL));
  EXPECT_TRUE(Preferences::setReal(QStringLiteral("stats.ratio"), 0.1));
  EXPECT_TRUE(Preferences::setReal(QStringLiteral("stats.whole"), 2.0));
  EXPECT_TRUE(Preferences::setText(QStringLiteral("servers.choice"), QStringLiteral("Zürich \"Altstadt\"")));
  EXPECT_TRUE(Preferences::setTextList(QStringLiteral("servers.favorites"),
                                       {QStringLiteral("Paris"), QStringLiteral("Москва")}));
  ASSERT_TRUE(QFile::exists(_path));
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
  writeFile(R"({"b": true, "i": 3, "r": 3.0, "t": "3", "l": ["a", "b"], "mixed": ["a", 1], "n": null})");
  Preferences::load(_path);
  const QString all[] = {QStringLiteral("b"), QStringLiteral("i"), QStringLiteral("r"),
                         QStringLiteral("t"), QStringLiteral("l"), QStringLiteral("mixed"),
                         QStringLiteral("n")};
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
  EXPECT_EQ(Preferences::canonicalText(QStringLiteral("l")), QStringLiteral("[x, y z]"));
  EXPECT_EQ(Preferences::canonicalText(QStringLiteral("z")), QStringLiteral("text"));
  EXPECT_EQ(Preferences::canonicalText(QStringLiteral("odd")), QStringLiteral(R"({"k":1})"));
  EXPECT_TRUE(Preferences::canonicalText(QStringLiteral("absent")).isNull());
}

TEST_F(PreferencesTest, RemoveTakesTheKeyOffTheFile) {
  ASSERT_TRUE(Preferences::setText(QStringLiteral("support.email"), QStringLiteral("a@b.c")));
  ASSERT_TRUE(Preferences::setBool(QStringLiteral("keep"), true));
  EXPECT_TRUE(Preferences::remove(QStringLiteral("support.email")));
  Preferences::load(_path);
  EXPECT_EQ(Preferences::keys(), QStringList{QStringLiteral("keep")});
}

TEST_F(PreferencesTest, BeforeLoadWritesFailAndReadsAreAbsent) {
  writeFile(R"({"k": true})");
  Preferences::resetForTesting();
  EXPECT_FALSE(Preferences::isLoaded());
  EXPECT_FALSE(Preferences::boolValue(QStringLiteral("k")).has_value());
  EXPECT_FALSE(Preferences::setBool(QStringLiteral("k"), false));
  EXPECT_TRUE(Preferences::keys().isEmpty());
  Preferences::load(_path);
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
  QFile blocker(_dir.filePath(QStringLiteral("blocker")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  Preferences::resetForTesting(blocked);
  EXPECT_FALSE(Preferences::setBool(QStringLiteral("k"), true));
  EXPECT_EQ(Preferences::boolValue(QStringLiteral("k")), true);
  EXPECT_FALSE(Preferences::setReal(QStringLiteral("nan"), std::nan("")));
}

}  // namespace
