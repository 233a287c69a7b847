/*
 * Follows a theme choice from the preference file to the dark flag that the palette and the
 * notifier report. The fixture gives each test a temporary folder and a fake platform whose
 * brightness the test sets. A fixed choice decides the flag alone, and the system choice takes it
 * from the platform. AppTheme and Preferences are static, so order matters: a choice reaches the
 * disk only if the store was loaded before choose(). QCoro::waitFor runs each asynchronous call to
 * its end before the checks.
 */
#include "ui/app_theme.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "core/platform/preferences.h"
#include "l10n/strings.h"
#include "tests/support/scoped_env.h"
#include "tests/ui/fake_appearance.h"
#include "tests/ui/theme_guard.h"
#include "ui/palette.h"

namespace {

using zelmor::AppTheme;
using zelmor::Palette;
using zelmor::Preferences;
using zelmor::testing::FakeAppearance;
using zelmor::testing::ScopedEnv;
using zelmor::testing::ThemeGuard;
using Choice = zelmor::AppTheme::Choice;

const QString themeKey = QStringLiteral("appTheme");

class AppThemeTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(folder.isValid()); }

  QString preferencesPath() const { return folder.filePath(QStringLiteral("preferences.json")); }

  // Without a path this writes the fixture's own preference file. The folder is made first because
  // QFile creates no directories, and the file is closed when the function returns, so a load
  // right after it reads the full text.
  void writePreferences(const QByteArray& json, const QString& path = {}) {
    const QString target = path.isEmpty() ? preferencesPath() : path;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(target).absolutePath()));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(json);
  }

  // An unreadable or absent file gives an empty array, so this alone can't tell an absent file
  // from an empty one.
  QByteArray preferencesFile() const {
    QFile file(preferencesPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // Members are destroyed in reverse order: the fake platform goes first and the folder with its
  // files last.
  QTemporaryDir folder;
  ThemeGuard guard;
  FakeAppearance platform;
};

struct LoadCase {
  const char* name;
  QByteArray file;  // the preference file; empty: none
  Choice choice;
  bool darkWhilePlatformIsDark;
};

class AppThemeLoad : public AppThemeTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(AppThemeLoad, ReadsTheStoredChoiceAndAppliesIt) {
  const LoadCase& c = GetParam();
  // The loader opens the store itself, in the config folder.
  const ScopedEnv config("XDG_CONFIG_HOME", folder.path().toUtf8());
  if (!c.file.isEmpty()) writePreferences(c.file, folder.filePath(QStringLiteral("Zelmor/preferences.json")));
  // The platform is dark so that the rows can tell light from system; on a light platform both
  // would leave the flag false.
  platform.setDark(true);
  ASSERT_FALSE(Preferences::isLoaded());
  // Made after the platform was set, so it counts just what load() raises. The flag starts out
  // false: a row that ends dark is one change, the light row none.
  QSignalSpy notified(&AppTheme::isDark(), &zelmor::ThemeNotifier::valueChanged);

  QCoro::waitFor(AppTheme::load());

  EXPECT_TRUE(Preferences::isLoaded());
  EXPECT_EQ(AppTheme::current(), c.choice);
  EXPECT_EQ(Palette::dark(), c.darkWhilePlatformIsDark);
  EXPECT_EQ(AppTheme::isDark().value(), c.darkWhilePlatformIsDark);
  EXPECT_EQ(notified.count(), c.darkWhilePlatformIsDark ? 1 : 0);
}

// Matching is exact and falls back to system: another case, an unknown word, a value that isn't
// text, an absent key and an absent file all end there. With the dark platform these rows expect
// true.
INSTANTIATE_TEST_SUITE_P(
    StoredValues, AppThemeLoad,
    ::testing::Values(LoadCase{"dark", R"({"appTheme": "dark"})", Choice::dark, true},
                      LoadCase{"light", R"({"appTheme": "light"})", Choice::light, false},
                      LoadCase{"system", R"({"appTheme": "system"})", Choice::system, true},
                      LoadCase{"wrongCase", R"({"appTheme": "Dark"})", Choice::system, true},
                      LoadCase{"unknown", R"({"appTheme": "blue"})", Choice::system, true},
                      LoadCase{"notText", R"({"appTheme": true})", Choice::system, true},
                      LoadCase{"absent", R"({"other": "dark"})", Choice::system, true},
                      LoadCase{"noFile", "", Choice::system, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppThemeTest, ChooseWritesTheChoiceThenApplies) {
  Preferences::load(preferencesPath());
  QCoro::waitFor(AppTheme::load());
  ASSERT_FALSE(Palette::dark());
  // Stays empty if the signal never fires, so the check below also fails when there was no
  // notification at all. The later switch to system overwrites it, which is why it is checked
  // before that.
  std::optional<QString> storedWhenNotified;
  const QObject listener;  // the connection ends with the test
  QObject::connect(&AppTheme::isDark(), &zelmor::ThemeNotifier::valueChanged, &listener,
                   [&] { storedWhenNotified = Preferences::textValue(themeKey); });

  QCoro::waitFor(AppTheme::choose(Choice::dark));

  EXPECT_EQ(storedWhenNotified, QStringLiteral("dark")) << "the listeners see the choice already stored";
  EXPECT_TRUE(Palette::dark());
  EXPECT_EQ(AppTheme::current(), Choice::dark);
  // Compares the text on disk, so the space after the colon is part of what is expected.
  EXPECT_TRUE(preferencesFile().contains(R"("appTheme": "dark")"));

  QCoro::waitFor(AppTheme::choose(Choice::system));
  EXPECT_FALSE(Palette::dark()) << "the platform is light";
  EXPECT_EQ(Preferences::textValue(themeKey), QStringLiteral("system"));
}

TEST_F(AppThemeTest, ChooseBeforeTheStoreIsOpenOnlyApplies) {
  ASSERT_FALSE(Preferences::isLoaded());
  QCoro::waitFor(AppTheme::choose(Choice::dark));
  EXPECT_TRUE(Palette::dark());
  EXPECT_EQ(AppTheme::current(), Choice::dark);
  EXPECT_FALSE(Preferences::isLoaded());
  EXPECT_FALSE(QFile::exists(preferencesPath()));
}

TEST_F(AppThemeTest, WithTheSystemChoiceAPlatformFlipMovesTheFlagWithOneNotificationAndNoWrite) {
  writePreferences(R"({"appTheme": "system"})");
  Preferences::load(preferencesPath());
  QCoro::waitFor(AppTheme::load());
  // Kept to show at the end that following the platform left the file the same byte for byte.
  const QByteArray stored = preferencesFile();
  QSignalSpy notified(&AppTheme::isDark(), &zelmor::ThemeNotifier::valueChanged);

  platform.setDark(true);
  EXPECT_TRUE(Palette::dark());
  EXPECT_TRUE(AppTheme::isDark().value());
  ASSERT_EQ(notified.count(), 1);
  EXPECT_EQ(notified.at(0).at(0).toBool(), true);

  platform.setDark(true);  // the same brightness again
  platform.setReduceMotion(true);
  EXPECT_EQ(notified.count(), 1) << "listeners hear only a change";

  platform.setDark(false);
  EXPECT_FALSE(Palette::dark());
  EXPECT_EQ(notified.count(), 2);
  EXPECT_EQ(preferencesFile(), stored);
}

TEST_F(AppThemeTest, WithAFixedChoicePlatformFlipsChangeNothing) {
  for (const Choice choice : {Choice::light, Choice::dark}) {
    Preferences::load(preferencesPath());
    QCoro::waitFor(AppTheme::load());
    QCoro::waitFor(AppTheme::choose(choice));
    const bool dark = choice == Choice::dark;
    // Made after choose(), whose own change of the flag must not be counted.
    QSignalSpy notified(&AppTheme::isDark(), &zelmor::ThemeNotifier::valueChanged);
    // Three flips cover both directions and end on the brightness opposite to the choice. With
    // light chosen the platform ends dark, so a false flag can't have come from the platform.
    platform.setDark(!dark);
    platform.setDark(dark);
    platform.setDark(!dark);
    EXPECT_EQ(Palette::dark(), dark);
    EXPECT_EQ(notified.count(), 0);
  }
}

TEST_F(AppThemeTest, NamesAndTitlesOfTheChoices) {
  // The titles are localised, so the English strings are loaded first and dropped at the end, as
  // they are shared static state.
  QCoro::waitFor(zelmor::Strings::load(QStringLiteral("en")));
  struct Named {
    Choice choice;
    const char* name;
    const char* title;
  };
  for (const Named& n : {Named{Choice::system, "system", "System"}, Named{Choice::light, "light", "Light"},
                         Named{Choice::dark, "dark", "Dark"}}) {
    EXPECT_EQ(AppTheme::nameOf(n.choice), QLatin1String(n.name));
    EXPECT_EQ(AppTheme::fromName(QLatin1String(n.name)), n.choice);
    EXPECT_EQ(AppTheme::title(n.choice), QLatin1String(n.title));
  }
  // Names are case-sensitive, and an unknown or null one gives no choice instead of a default; the
  // fallback to system shows only in load().
  EXPECT_EQ(AppTheme::fromName(QStringLiteral("Dark")), std::nullopt);
  EXPECT_EQ(AppTheme::fromName(QString()), std::nullopt);
  zelmor::Strings::resetForTesting();
}

}  // namespace
