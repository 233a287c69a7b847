/*
 * Tests a load line's fill, caption and track at rest in both layout directions, and then its
 * movement between two loads. The getters are compared with worked-out values first; after that
 * the widget is rendered and the fill is looked for in the pixels inside trackRect. A pending
 * measurement overrides both the load class and the fraction. The fixture's manual clock stands
 * still until a test advances it.
 */
#include "ui/widgets/load_line.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <cmath>

#include "l10n/strings.h"
#include "tests/support/manual_clock.h"
#include "tests/ui/theme_guard.h"
#include "tests/ui/widget_image.h"
#include "ui/fonts.h"
#include "ui/palette.h"
#include "ui/widgets/server_load_looks.h"

namespace {

using namespace std::chrono_literals;
using zelmor::AppTheme;
using zelmor::LoadLine;
using zelmor::Palette;
using zelmor::ServerLoad;
using zelmor::ServerLoadLooks;
using zelmor::Strings;
using zelmor::testing::ManualClock;
using zelmor::testing::ThemeGuard;
using zelmor::testing::widgetImage;

// Multiplies the alpha. An opacity of 0 gives a transparent ink, which is the fill expected when
// there is neither a load nor a pending measurement.
QColor withOpacity(QColor color, qreal opacity) {
  color.setAlphaF(color.alphaF() * static_cast<float>(opacity));
  return color;
}

class LoadLineTest : public ::testing::Test {
protected:
  void SetUp() override {
    zelmor::Fonts::install();
    Strings::resetForTesting();
    QCoro::waitFor(Strings::load(QStringLiteral("en")));
    ThemeGuard::use(AppTheme::Choice::light);
  }
  void TearDown() override { Strings::resetForTesting(); }

  // The columns of the track's middle row that the fill covers: clearly stronger than the track.
  static std::pair<int, int> filledColumns(const QImage& image, const QRectF& track) {
    // For a full-width track from 5.5 to 10.5 the centre is 8, so row 8 is read, well inside the
    // fill.
    const int y = static_cast<int>(track.center().y());
    int first = -1;
    int last = -1;
    // The left edge is rounded down and the right edge up, so that partly covered columns at the
    // ends are looked at as well.
    for (int x = static_cast<int>(track.left()); x < static_cast<int>(std::ceil(track.right())); ++x) {
      if (qAlpha(image.pixel(x, y)) > 70) {
        if (first < 0) first = x;
        last = x;
      }
    }
    // Both columns are inclusive, so callers add 1 to the last one to get the right edge: columns
    // 40 to 139 mean a fill from 40 to 140. If nothing is filled, both are -1.
    return {first, last};
  }

  ManualClock _clock;
  ThemeGuard _guard;
};

// The load, fraction and pending flag are the input; fill, caption and track are what the line
// should make of them.
struct FillRow {
  const char* name;
  std::optional<ServerLoad> load;
  std::optional<double> fraction;
  bool pending;
  double fill;
  bool caption;
  bool track;
};

TEST_F(LoadLineTest, FillsItsShareOfTheTrackFromTheStartEdge) {
  // A fraction of 0.01 and a missing one both come out as 0.06, and 1.7 is cut to 1. Pending gives
  // 0.3 whatever the fraction is. With neither a load nor pending, the fill share is still
  // reported as 0.5 although nothing is painted.
  const FillRow rows[] = {
      {"0.01 free", ServerLoad::free, 0.01, false, 0.06, true, true},
      {"0.5 medium", ServerLoad::medium, 0.5, false, 0.5, true, true},
      {"absent, crowded", ServerLoad::crowded, std::nullopt, false, 0.06, true, true},
      {"1.7 crowded", ServerLoad::crowded, 1.7, false, 1.0, true, true},
      {"pending", std::nullopt, 0.8, true, 0.3, false, true},
      {"pending with a class", ServerLoad::free, 0.8, true, 0.3, false, true},
      {"neither", std::nullopt, 0.5, false, 0.5, false, false},
  };
  for (const FillRow& row : rows) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
      const std::string name = std::string(row.name) + (direction == Qt::RightToLeft ? " rtl" : "");
      LoadLine line(row.load, row.fraction, row.pending);
      line.setLayoutDirection(direction);
      line.resize(240, 16);
      EXPECT_EQ(line.sizeHint().height(), 16);
      EXPECT_DOUBLE_EQ(line.fillFraction(), row.fill) << name;
      EXPECT_EQ(line.showsCaption(), row.caption) << name;
      EXPECT_EQ(line.showsTrack(), row.track) << name;
      // Pending is asked first, so it wins over a class that is also given, as in the row "pending
      // with a class".
      const QColor colour = row.pending ? withOpacity(Palette::ink(), 0.15)
                            : row.load  ? ServerLoadLooks::tint(*row.load)
                                        : withOpacity(Palette::ink(), 0);
      EXPECT_EQ(line.fillColor(), colour) << name;

      const QImage image = widgetImage(line);
      const QRectF track = line.trackRect();
      EXPECT_EQ(track.height(), 5);
      if (!row.track) {
        // Counts every pixel that is not fully transparent, so even a faint track or a stray
        // caption would fail.
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
          for (int x = 0; x < image.width(); ++x)
            inked += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_EQ(inked, 0) << name << ": nothing shows";
        continue;
      }
      if (row.caption) {
        EXPECT_GT(track.width(), 100) << name;
        // The limit is 217, so more than 23 px must be left to the caption.
        EXPECT_LT(track.width(), 240 - 11 - 4 - 8) << name << ": the caption takes its room";
        if (direction == Qt::RightToLeft) {
          // The caption takes the start edge and the track the end edge, so in a right-to-left
          // layout the track begins at 0.
          EXPECT_DOUBLE_EQ(track.left(), 0) << name;
        } else {
          EXPECT_DOUBLE_EQ(track.right(), 240) << name;
        }
      } else {
        // Without a caption the track has the full width and is centred in the height: (16 - 5) /
        // 2 = 5.5.
        EXPECT_EQ(track, QRectF(0, 5.5, 240, 5)) << name;
      }
      if (row.pending) continue;  // the grey fill is too faint to tell from the track by alpha
      const auto [first, last] = filledColumns(image, track);
      const double width = track.width() * row.fill;
      if (direction == Qt::LeftToRight) {
        EXPECT_NEAR(first, track.left(), 1) << name;
        // Half of a track 200 wide should end 100 px after its start. The tolerance is for the
        // partly covered column at the moving end, which may fall below the alpha limit.
        EXPECT_NEAR(last + 1, track.left() + width, 1.5) << name;
      } else {
        EXPECT_NEAR(last + 1, track.right(), 1) << name << ": grows from the right";
        EXPECT_NEAR(first, track.right() - width, 1.5) << name;
      }
    }
  }
}

TEST_F(LoadLineTest, WidthAndColourMoveLinearlyOver300Milliseconds) {
  LoadLine line(ServerLoad::free, 0.2, false);
  line.setLoad(ServerLoad::crowded, 0.9, false);
  EXPECT_DOUBLE_EQ(line.fillFraction(), 0.2);
  EXPECT_EQ(line.fillColor(), Palette::green());
  _clock.advance(150ms);
  // Half of the 300 ms has passed: 0.2 + (0.9 - 0.2) / 2 = 0.55.
  EXPECT_NEAR(line.fillFraction(), 0.55, 1e-9);
  const QColor green = Palette::green();
  const QColor coral = Palette::coral();
  // The blend is half green and half coral, so its red is the mean of the two. The tolerance
  // leaves room for rounding of the channels.
  EXPECT_NEAR(line.fillColor().redF(), (green.redF() + coral.redF()) / 2, 0.01);
  _clock.advance(150ms);
  EXPECT_DOUBLE_EQ(line.fillFraction(), 0.9);
  EXPECT_EQ(line.fillColor(), coral);

  // A pending measurement takes the fill to 30 % in grey.
  line.setLoad(std::nullopt, std::nullopt, true);
  _clock.advance(300ms);
  EXPECT_DOUBLE_EQ(line.fillFraction(), 0.3);
  EXPECT_EQ(line.fillColor(), withOpacity(Palette::ink(), 0.15));
}

}  // namespace
