// The gallery's "shell" group: the whole shell in each status-line and update-pill state, one PNG
// per state and theme, written by a real process.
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

// Each name is the stem of two files, such as ready-light.png and ready-dark.png, so the 8 states
// make 16 pictures. A new state in the gallery has to be added here too, as the file list is
// compared exactly.
const QStringList states = {QStringLiteral("ready"),      QStringLiteral("connecting"),
                            QStringLiteral("protected"),  QStringLiteral("blocked"),
                            QStringLiteral("servers"),    QStringLiteral("pill-downloading"),
                            QStringLiteral("pill-ready"), QStringLiteral("pill-installing")};

class ZelmorGalleryShell : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(output.isValid());
    ASSERT_TRUE(runtime.isValid());
    // Qt warns about a runtime folder that others can access, and the test expects the error
    // output to be empty.
    QFile::setPermissions(runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }

  // A missing or unreadable file gives a null image, which the size check then catches.
  QImage png(const QString& name) const { return QImage(output.filePath(QStringLiteral("shell/") + name)); }

  QTemporaryDir output;
  QTemporaryDir runtime;
  // Must stay below `runtime`: members are initialised in the order of declaration, and this one
  // reads its path.
  ScopedEnv runtimeDir{"XDG_RUNTIME_DIR", runtime.path().toUtf8()};
  ScopedEnv noMotionOverride{"ZELMOR_REDUCE_MOTION", std::nullopt};
};

TEST_F(ZelmorGalleryShell, WritesTheWholeShellInEveryStateInBothThemes) {
  const ChildResult run = runChild(ZELMOR_GALLERY_PATH, {output.path().toStdString(), "shell"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "") << "no warning of any kind";
  QStringList expected;
  for (const QString& state : states)
    for (const char* theme : {"light", "dark"})
      expected << state + u'-' + QLatin1String(theme) + QStringLiteral(".png");
  // The folder is listed by name, so the expected names need the same order; a file too many fails
  // as well as one too few.
  expected.sort();
  EXPECT_EQ(QDir(output.filePath(QStringLiteral("shell"))).entryList(QDir::Files, QDir::Name), expected);
  for (const QString& state : states) {
    const QImage light = png(state + QStringLiteral("-light.png"));
    const QImage dark = png(state + QStringLiteral("-dark.png"));
    EXPECT_EQ(light.size(), QSize(1200, 780)) << state.toStdString();
    EXPECT_NE(light, dark) << state.toStdString();
  }
  // The pill shows in the title bar only while an update is under way.
  const QRect titleBar(0, 0, 1200, 40);
  // The ready state has no pill, so its title bar is what the three pill states have to differ
  // from.
  const QImage ready = png(QStringLiteral("ready-light.png")).copy(titleBar);
  for (const char* pill : {"pill-downloading", "pill-ready", "pill-installing"})
    EXPECT_NE(png(QLatin1String(pill) + QStringLiteral("-light.png")).copy(titleBar), ready) << pill;
}

}  // namespace
