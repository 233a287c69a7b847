/*
 * Tests where the app's folders are placed. A folder's own environment variable wins; without it,
 * the user's XDG folders or the defaults under HOME are used. The first two tests set real
 * variables for as long as their ScopedEnv objects live, while the last passes its inputs straight
 * to the rule.
 */
#include "core/platform/paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include "tests/support/scoped_env.h"

namespace {

using zelmor::Paths;
using zelmor::testing::ScopedEnv;

TEST(Paths, EachFolderIsOverriddenByItsVariable) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString base = dir.path();
  const ScopedEnv local("LOCALAPPDATA", (base + QStringLiteral("/local")).toUtf8());
  const ScopedEnv program("ProgramData", (base + QStringLiteral("/program")).toUtf8());
  const ScopedEnv temp("TEMP", (base + QStringLiteral("/temp")).toUtf8());
  const ScopedEnv desktop("DESKTOP", (base + QStringLiteral("/desktop")).toUtf8());
  const ScopedEnv downloads("DOWNLOADS", (base + QStringLiteral("/downloads")).toUtf8());
  EXPECT_EQ(Paths::localAppData(), base + QStringLiteral("/local"));
  EXPECT_EQ(Paths::programData(), base + QStringLiteral("/program"));
  EXPECT_EQ(Paths::temp(), base + QStringLiteral("/temp"));
  EXPECT_EQ(Paths::desktop(), base + QStringLiteral("/desktop"));
  EXPECT_EQ(Paths::downloads(), base + QStringLiteral("/downloads"));
}

TEST(Paths, WithoutVariablesTheUsersXdgFoldersAreUsedAndNeverTheSharedTemp) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString home = dir.path();
  // Points HOME into the temporary folder, so the defaults expected below do not depend on the
  // user who runs the test.
  const ScopedEnv homeVar("HOME", home.toUtf8());
  const ScopedEnv local("LOCALAPPDATA", std::nullopt);
  const ScopedEnv temp("TEMP", std::nullopt);
  const ScopedEnv data("XDG_DATA_HOME", std::nullopt);
  const ScopedEnv cache("XDG_CACHE_HOME", (home + QStringLiteral("/cache")).toUtf8());
  // The XDG rules allow absolute paths only, so this value is ignored and config() falls back to
  // .config under HOME.
  const ScopedEnv config("XDG_CONFIG_HOME", QByteArray("relative/ignored"));
  EXPECT_EQ(Paths::localAppData(), home + QStringLiteral("/.local/share"));
  EXPECT_EQ(Paths::temp(), home + QStringLiteral("/cache"));
  EXPECT_EQ(Paths::config(), home + QStringLiteral("/.config"));
  EXPECT_NE(Paths::temp(), QDir::tempPath());
}

TEST(Paths, ProgramDataFollowsTheServicesRule) {
  struct Case {
    const char* variable;
    bool root;
    bool machineFolder;
    const char* expected;
  };
  // A variable that is set wins over everything. With an empty one, either root or machineFolder
  // is enough for /var/lib/zelmor, and only when both are false is the user's own state folder
  // returned.
  const Case cases[] = {
      {"/srv/pd", true, true, "/srv/pd"},
      {"", true, false, "/var/lib/zelmor"},
      {"", false, true, "/var/lib/zelmor"},
      {"", false, false, "/home/u/.local/state"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Paths::programDataFor(QString::fromUtf8(c.variable), c.root, c.machineFolder,
                                    QStringLiteral("/home/u/.local/state")),
              QString::fromUtf8(c.expected))
        << c.variable << " root=" << c.root << " folder=" << c.machineFolder;
  }
}

}  // namespace
