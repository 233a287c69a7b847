// The gallery's "kit" group: every control of the desktop kit in each of its states, one PNG per
// state and theme, written by a real process.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"

namespace {

using zelmor::testing::ChildResult;
using zelmor::testing::runChild;
using zelmor::testing::ScopedEnv;

// Gives each test an output folder and a runtime folder of its own. Members are built in the order
// they are declared, so `runtime` must stand before `runtimeDir`, which reads its path. They go in
// reverse order, so the environment guards end before the folders are removed.
class ZelmorGalleryKit : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(output.isValid());
    ASSERT_TRUE(runtime.isValid());
    // A runtime folder under XDG_RUNTIME_DIR has to be open to its owner alone.
    QFile::setPermissions(runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }

  QTemporaryDir output;
  QTemporaryDir runtime;
  ScopedEnv runtimeDir{"XDG_RUNTIME_DIR", runtime.path().toUtf8()};
  ScopedEnv noMotionOverride{"ZELMOR_REDUCE_MOTION", std::nullopt};
};

TEST_F(ZelmorGalleryKit, WritesEveryControlInEveryStateInBothThemes) {
  const ChildResult run = runChild(ZELMOR_GALLERY_PATH, {output.path().toStdString(), "kit"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "") << "no warning of any kind";
  // Four kinds of button in six states make 24 names, the tiles add 5 and the single names 16.
  // With two themes, these 45 states give 90 files.
  QStringList states;
  for (const char* kind : {"primary", "soft", "danger", "plain"}) {
    for (const char* state : {"enabled", "hovered", "pressed", "disabled", "height51", "height52"})
      states.append(QStringLiteral("button-%1-%2").arg(QLatin1String(kind), QLatin1String(state)));
  }
  for (const char* state : {"enabled", "hovered", "pressed", "disabled", "selected"})
    states.append(QStringLiteral("tile-") + QLatin1String(state));
  for (const char* name :
       {"switch-on", "switch-off", "switch-disabled", "switch-rtl", "kbd-normal", "kbd-accent", "kbd-return",
        "mode-tile-filled", "mode-tile-unfilled", "sparkline-values", "sparkline-zeros", "sparkline-one",
        "card-enabled", "setting-row-enabled", "setting-row-highlighted", "group-label-enabled"})
    states.append(QLatin1String(name));
  QStringList expected;
  for (const QString& state : states) {
    for (const char* theme : {"light", "dark"})
      expected.append(state + u'-' + QLatin1String(theme) + QStringLiteral(".png"));
  }
  // entryList returns its names sorted, so the expected ones are sorted as well. Comparing whole
  // lists catches a file too many as well as one that is absent, so a new state in the tool needs
  // its name added above.
  expected.sort();
  EXPECT_EQ(QDir(output.filePath(QStringLiteral("kit"))).entryList(QDir::Files), expected);
  for (const QString& file : expected) {
    // The list comparison looks at names only; this shows that each file also decodes as a
    // picture.
    EXPECT_FALSE(QImage(output.filePath(QStringLiteral("kit/") + file)).isNull()) << file.toStdString();
  }
  // The themes differ: a light and a dark sheet of the same state are not the same picture.
  EXPECT_NE(QImage(output.filePath(QStringLiteral("kit/switch-on-light.png"))),
            QImage(output.filePath(QStringLiteral("kit/switch-on-dark.png"))));
}

}  // namespace
