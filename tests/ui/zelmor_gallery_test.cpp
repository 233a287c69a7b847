// The gallery tool as a person runs it: a real process writing real PNG files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include "tests/support/scoped_env.h"
#include "tests/ui/theme_guard.h"
#include "tests/ui/zelmor_gallery_fixture.h"
#include "ui/palette.h"

namespace {

using zelmor::AppTheme;
using zelmor::Palette;
using zelmor::testing::ChildResult;
using zelmor::testing::ScopedEnv;
using zelmor::testing::ThemeGuard;
using zelmor::testing::ZelmorGalleryFixture;

// Each name is also the start of two file names, such as controls/pop-in-light.png and
// controls/pop-in-dark.png. Only the controls listed here are looked for, so a new one has to be
// added to be checked.
const QStringList controls = {
    QStringLiteral("filled-button"),
    QStringLiteral("press-scale"),
    QStringLiteral("pop-in"),
    QStringLiteral("readable-column"),
    QStringLiteral("circle-icon-button"),
    QStringLiteral("screen-background"),
    QStringLiteral("choice-badge"),
    QStringLiteral("picked-check"),
};

class ZelmorGallery : public ZelmorGalleryFixture {
protected:
  ThemeGuard guard;
};

TEST_F(ZelmorGallery, WritesThePaletteAndEveryControlInBothThemes) {
  // The tool is a process of its own, so the scheme has to be in the environment before it starts.
  // Light is what lets system.png be compared with light.png at the end.
  const ScopedEnv scheme("ZELMOR_COLOR_SCHEME", QByteArray("light"));
  const ChildResult run = gallery({output.path(), QStringLiteral("palette"), QStringLiteral("controls")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "") << "no warning of any kind";
  for (const QString& control : controls) {
    for (const char* theme : {"light", "dark"}) {
      const QImage sheet = png(QStringLiteral("controls/%1-%2.png").arg(control, QLatin1String(theme)));
      EXPECT_FALSE(sheet.isNull()) << control.toStdString() << " " << theme;
    }
  }
  // The whole listing is compared, so an extra file fails as surely as a lacking one. QDir sorts
  // by name, hence the alphabetical order.
  EXPECT_EQ(
      QDir(path(QStringLiteral("palette"))).entryList(QDir::Files),
      (QStringList{QStringLiteral("dark.png"), QStringLiteral("light.png"), QStringLiteral("system.png")}));

  for (const AppTheme::Choice choice : {AppTheme::Choice::light, AppTheme::Choice::dark}) {
    // The expected colours are read in this process, not in the tool, so its theme must be
    // switched to that of the image before any role is read.
    ThemeGuard::use(choice);
    const QImage image = png(choice == AppTheme::Choice::light ? QStringLiteral("palette/light.png")
                                                               : QStringLiteral("palette/dark.png"))
                             .convertToFormat(QImage::Format_ARGB32);
    // Six columns of 40 pixels make 240. Five rows of 40 make 200, and the gradient strip takes
    // the 80 below them.
    ASSERT_EQ(image.size(), QSize(240, 280));
    const auto& roles = Palette::roles();
    for (std::size_t i = 0; i < roles.size(); ++i) {
      // Roles run left to right, then down: role 8 is in column 2 of row 1, so its swatch starts
      // at (80, 40).
      const QRect swatch(static_cast<int>(i % 6) * 40, static_cast<int>(i / 6) * 40, 40, 40);
      // QRect's bottom right is its last pixel, (119, 79) for that swatch. Two opposite corners
      // and the centre catch a gap, a soft edge or a shifted grid.
      for (const QPoint at : {swatch.topLeft(), swatch.center(), swatch.bottomRight()}) {
        EXPECT_EQ(image.pixel(at), roles[i].read().rgba())
            << roles[i].name << " at " << at.x() << "," << at.y();
      }
    }
    // The gradient is built over the rectangle the strip fills in the image; only its end colours
    // are used.
    const QGradientStops stops = Palette::accentGradient(QRectF(0, 200, 240, 80)).stops();
    // Rows 200 and 279 are the first and last of the strip. Their pixel centres lie just inside
    // its ends, so the colours may be slightly off the stops, hence the tolerance of 2.
    for (const auto& [row, stop] :
         {std::pair{200, stops.front().second}, std::pair{279, stops.back().second}}) {
      const QColor pixel = image.pixelColor(120, row);
      EXPECT_NEAR(pixel.red(), stop.red(), 2) << row;
      EXPECT_NEAR(pixel.green(), stop.green(), 2) << row;
      EXPECT_NEAR(pixel.blue(), stop.blue(), 2) << row;
    }
  }
  EXPECT_EQ(png(QStringLiteral("palette/system.png")), png(QStringLiteral("palette/light.png")));
  // The two themes must differ, or the tool could pass by painting one of them twice.
  EXPECT_NE(png(QStringLiteral("controls/circle-icon-button-light.png")),
            png(QStringLiteral("controls/circle-icon-button-dark.png")));
}

TEST_F(ZelmorGallery, TheSystemPaletteFollowsTheSystemsColourScheme) {
  const ScopedEnv scheme("ZELMOR_COLOR_SCHEME", QByteArray("dark"));
  const ChildResult run = gallery({output.path(), QStringLiteral("palette")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Equal to dark and unlike light: the second check rules out that all three images are the same.
  EXPECT_EQ(png(QStringLiteral("palette/system.png")), png(QStringLiteral("palette/dark.png")));
  EXPECT_NE(png(QStringLiteral("palette/system.png")), png(QStringLiteral("palette/light.png")));
  EXPECT_FALSE(QDir(path(QStringLiteral("controls"))).exists()) << "only the groups asked for";
}

TEST_F(ZelmorGallery, WritesOneFrameOnATransparentCanvas) {
  const QString button = path(QStringLiteral("button.png"));
  ChildResult run = gallery({QStringLiteral("frame"), QStringLiteral("circle-icon-button"), button,
                             QStringLiteral("theme=dark"), QStringLiteral("icon=wifi_off")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const QImage single(button);
  ASSERT_EQ(single.size(), QSize(68, 68));
  // The corner is clear and a point near the middle is opaque, so the button is painted on nothing
  // rather than on a background.
  EXPECT_EQ(qAlpha(single.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(single.pixel(34, 30)), 255);

  const QString doubled = path(QStringLiteral("button@2.png"));
  run = gallery(
      {QStringLiteral("frame"), QStringLiteral("circle-icon-button"), doubled, QStringLiteral("scale=2")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Scale 2 doubles the pixels of the file, 68 to 136.
  EXPECT_EQ(QImage(doubled).size(), QSize(136, 136));
}

TEST_F(ZelmorGallery, AFrameAtTimeTShowsTheMotionOfThatMoment) {
  struct Moment {
    // The times stay text because they go unchanged into both the key and the file name. The pair
    // keeps the names apart: pop-in-0-0.png and pop-in-0-1.png.
    const char* t;
    const char* still;
    // The expected alpha; -1 stands for partly transparent, where the exact value is left open.
    int alpha;
  };
  // With motion the card is absent at 0, on its way at 0.05 s and complete by 2 s. With still=1 it
  // is complete at 0 already.
  for (const Moment m :
       {Moment{"0", "0", 0}, Moment{"0.05", "0", -1}, Moment{"2", "0", 255}, Moment{"0", "1", 255}}) {
    const QString file =
        path(QStringLiteral("pop-in-%1-%2.png").arg(QLatin1String(m.t), QLatin1String(m.still)));
    const ChildResult run = gallery({QStringLiteral("frame"), QStringLiteral("pop-in"), file,
                                     QStringLiteral("t=") + QLatin1String(m.t),
                                     QStringLiteral("still=") + QLatin1String(m.still)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const QImage frame(file);
    // A point on the card's background, left of its text.
    const int alpha = qAlpha(frame.pixel(8, 60));
    if (m.alpha < 0) {
      EXPECT_GT(alpha, 0) << m.t;
      EXPECT_LT(alpha, 255) << m.t;
    } else {
      EXPECT_EQ(alpha, m.alpha) << m.t << " still=" << m.still;
    }
  }
}

TEST_F(ZelmorGallery, RefusesWhatItDoesNotKnow) {
  const QString file = path(QStringLiteral("x.png"));
  struct Refusal {
    // The whole command line, since some refusals concern a lacking file or the output folder
    // itself.
    QStringList arguments;
    const char* says;
  };
  for (const Refusal& r :
       {Refusal{{QStringLiteral("frame"), QStringLiteral("no-such-drawing"), file},
                "no drawing no-such-drawing"},
        Refusal{{QStringLiteral("frame"), QStringLiteral("pop-in"), file, QStringLiteral("colour=red")},
                "has no key colour"},
        Refusal{{QStringLiteral("frame"), QStringLiteral("pop-in"), file, QStringLiteral("theme=blue")},
                "theme is light or dark"},
        Refusal{{QStringLiteral("frame"), QStringLiteral("pop-in"), file, QStringLiteral("t=soon")},
                "t is a number"},
        Refusal{
            {QStringLiteral("frame"), QStringLiteral("choice-badge"), file, QStringLiteral("colour=blue")},
            "palette role"},
        Refusal{{QStringLiteral("frame"), QStringLiteral("pop-in")}, "needs a drawing and a file"},
        Refusal{{output.path(), QStringLiteral("mascots")}, "no group mascots"},
        // An option is no output folder.
        Refusal{{QStringLiteral("--help")}, "usage: zelmor-gallery"}}) {
    // A refusal that fails is recorded and the loop goes on, so one run reports them all.
    EXPECT_TRUE(refuses(r.arguments, r.says));
  }
  // The cases that name a file share this one, so a single check at the end shows that none of
  // them wrote it.
  EXPECT_FALSE(QFile::exists(file));
}

}  // namespace
