/*
 * Runs the gallery once for the wizard and checks the exact set of pictures it writes, their least
 * size, and that a changed step or theme changes the picture.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "tests/ui/zelmor_gallery_fixture.h"

namespace zelmor::testing {
namespace {

class ZelmorGalleryWizard : public ZelmorGalleryFixture {};

TEST_F(ZelmorGalleryWizard, WritesEveryStepInBothThemesAtTheWizardsSize) {
  const ChildResult run = gallery({output.path(), QStringLiteral("wizard")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "") << "no warning of any kind";
  QStringList expected;
  for (const char* step : {"consent-unticked", "consent-ticked", "connection", "goal-none", "goal-selected",
                           "permission-waiting", "done"}) {
    for (const char* theme : {"light", "dark"})
      expected.append(QStringLiteral("%1-%2.png").arg(QLatin1String(step), QLatin1String(theme)));
  }
  // Seven steps in two themes give 14 names. Sorted to match the directory listing, they are
  // compared as a whole, so an extra file fails as surely as a missing one.
  expected.sort();
  EXPECT_EQ(QDir(path(QStringLiteral("wizard"))).entryList(QDir::Files), expected);
  for (const QString& file : expected) {
    const QImage sheet = png(QStringLiteral("wizard/") + file);
    ASSERT_FALSE(sheet.isNull()) << file.toStdString();
    // The sheet's frame holds the 880 × 580 window.
    EXPECT_GE(sheet.width(), 880) << file.toStdString();
    EXPECT_GE(sheet.height(), 580) << file.toStdString();
  }
  // Catches one picture being written under two names, which the checks of names and sizes would
  // let through.
  EXPECT_NE(png(QStringLiteral("wizard/consent-unticked-light.png")),
            png(QStringLiteral("wizard/consent-ticked-light.png")));
  EXPECT_NE(png(QStringLiteral("wizard/done-light.png")), png(QStringLiteral("wizard/done-dark.png")));
}

}  // namespace
}  // namespace zelmor::testing
