// The gallery's globe and dial groups and frames, as a person runs them: a real process writing
// real PNG files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <cmath>

#include "tests/ui/zelmor_gallery_fixture.h"
#include "ui/widgets/globe_dial_painter.h"

namespace {

using zelmor::GlobeDialPainter;
using zelmor::testing::ChildResult;
using zelmor::testing::ZelmorGalleryFixture;

using ZelmorGalleryGlobe = ZelmorGalleryFixture;

// The first argument is the output folder and the others name groups. Each sheet is expected at
// group/sheet-theme.png, so a group that was not asked for must leave no folder.
TEST_F(ZelmorGalleryGlobe, WritesTheGlobeAndDialSheetsInBothThemes) {
  const ChildResult run = gallery({output.path(), QStringLiteral("globe"), QStringLiteral("dial")});
  // Stops here on failure and shows what the tool printed, as the file checks below would only
  // repeat the same failure.
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "") << "no warning of any kind";
  for (const char* sheet : {"globe/globe", "dial/dial", "dial/dial-connect", "dial/dial-failure"}) {
    for (const char* theme : {"light", "dark"}) {
      const QString file = path(QStringLiteral("%1-%2.png").arg(QLatin1String(sheet), QLatin1String(theme)));
      EXPECT_FALSE(QImage(file).isNull()) << file.toStdString();
    }
  }
  // Eight globes of 240 side by side, five dials of 240 with their bleed.
  EXPECT_GE(png(QStringLiteral("globe/globe-light.png")).width(), 8 * 240);
  // The bleed counts on both sides, so the least width is 5 * (240 + 56) = 1480. Both width checks
  // are lower bounds and allow for space between the pictures.
  EXPECT_GE(png(QStringLiteral("dial/dial-light.png")).width(), 5 * (240 + 2 * 28));
  EXPECT_FALSE(QDir(path(QStringLiteral("controls"))).exists()) << "only the groups asked for";
}

TEST_F(ZelmorGalleryGlobe, ADialFrameIsItsSquareWithTheBleedCentred) {
  for (const char* theme : {"light", "dark"}) {
    const QString file = path(QStringLiteral("dial-%1.png").arg(QLatin1String(theme)));
    const ChildResult run =
        gallery({QStringLiteral("frame"), QStringLiteral("dial"), file, QStringLiteral("state=failed"),
                 QStringLiteral("size=200"), QStringLiteral("point=Sydney"), QStringLiteral("t=1"),
                 QStringLiteral("theme=") + QLatin1String(theme)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const QImage frame = QImage(file).convertToFormat(QImage::Format_ARGB32);
    // The bleed depends on size and theme and is rounded up to whole pixels, as the image size
    // must be whole. Wrapping one side in std::string makes the comparison go by text and not by
    // the address of the literal.
    const int bleed = static_cast<int>(std::ceil(GlobeDialPainter::bleed(200, theme == std::string("dark"))));
    ASSERT_EQ(frame.size(), QSize(200 + 2 * bleed, 200 + 2 * bleed)) << theme;
    // The top major tick stands in the middle column, 2 px below the square's top.
    EXPECT_GT(qAlpha(frame.pixel(bleed + 100, bleed + 5)), 60) << theme;
    // The square is 200 wide, so its middle falls between columns 99 and 100. A centred tick
    // covers both alike, and a shift to one side would make their alpha differ.
    EXPECT_EQ(qAlpha(frame.pixel(bleed + 100, bleed + 5)), qAlpha(frame.pixel(bleed + 99, bleed + 5)))
        << theme;
    // The corner lies in the bleed, far from the dial, and must stay clear.
    EXPECT_EQ(qAlpha(frame.pixel(0, 0)), 0) << theme;
  }
}

TEST_F(ZelmorGalleryGlobe, FramesTakeStateChangesAndViews) {
  // Connected at 1 s: at 1.05 s the ripple runs beyond the sphere, at 3 s it is long gone.
  const QString early = path(QStringLiteral("early.png"));
  const QString late = path(QStringLiteral("late.png"));
  // Both runs get the same state change and differ only in t, the moment that is drawn.
  for (const auto& [file, t] : {std::pair{early, "1.05"}, std::pair{late, "3"}}) {
    const ChildResult run =
        gallery({QStringLiteral("frame"), QStringLiteral("dial"), file, QStringLiteral("state=connecting"),
                 QStringLiteral("size=200"), QStringLiteral("at=connected@1"),
                 QStringLiteral("t=") + QLatin1String(t)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  // Equal pictures would mean that t does not reach the drawing.
  EXPECT_NE(QImage(early), QImage(late));

  const QString globe = path(QStringLiteral("globe.png"));
  ChildResult run =
      gallery({QStringLiteral("frame"), QStringLiteral("globe"), globe, QStringLiteral("mode=idle"),
               QStringLiteral("size=120"), QStringLiteral("point="), QStringLiteral("lon=150"),
               QStringLiteral("tilt=-20")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // A globe frame is exactly the size asked for, while a dial frame adds its bleed around the
  // square.
  EXPECT_EQ(QImage(globe).size(), QSize(120, 120));

  // The refused runs share this output path, so one check after the loop covers them all.
  const QString file = path(QStringLiteral("x.png"));
  struct Refusal {
    QStringList arguments;
    const char* says;
  };
  // Every row has one bad argument and a part of the message it must cause; refuses also wants
  // exit code 2. Names are matched closely: point=london is turned down, while point=Sydney passes
  // in the test above. A tilt of 120 is a number but is refused too, while -20 passes.
  for (const Refusal& r : {
           Refusal{{QStringLiteral("frame"), QStringLiteral("dial"), file, QStringLiteral("state=online")},
                   "state is one of"},
           Refusal{{QStringLiteral("frame"), QStringLiteral("dial"), file, QStringLiteral("at=connected")},
                   "at is <state>@<seconds>"},
           Refusal{{QStringLiteral("frame"), QStringLiteral("dial"), file, QStringLiteral("point=london")},
                   "point is a hub city"},
           Refusal{{QStringLiteral("frame"), QStringLiteral("globe"), file, QStringLiteral("mode=busy")},
                   "mode is one of"},
           Refusal{{QStringLiteral("frame"), QStringLiteral("globe"), file, QStringLiteral("tilt=120")},
                   "tilt is a number"},
       }) {
    EXPECT_TRUE(refuses(r.arguments, r.says));
  }
  // A refused command must not leave a picture behind, not even an empty file.
  EXPECT_FALSE(QFile::exists(file));
}

}  // namespace
