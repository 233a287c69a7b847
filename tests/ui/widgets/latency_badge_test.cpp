/*
 * Tests the badge's size, bars and colours at rest, its movement from one latency to another and
 * its response to a change of theme. The getters are compared with worked-out values, and a
 * rendered image confirms the bar heights to within a pixel. Time comes from the fixture's manual
 * clock, so a moving bar can be read at a chosen instant. Fonts and strings must be ready before a
 * badge is measured, which SetUp sees to.
 */
#include "ui/widgets/latency_badge.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <cmath>

#include "l10n/strings.h"
#include "tests/support/manual_clock.h"
#include "tests/ui/theme_guard.h"
#include "tests/ui/widget_image.h"
#include "ui/fonts.h"
#include "ui/widgets/spring_curve.h"
#include "ui/widgets/tabular_text.h"

namespace {

using namespace std::chrono_literals;
using zelmor::AppTheme;
using zelmor::Latency;
using zelmor::LatencyBadge;
using zelmor::Palette;
using zelmor::Strings;
using zelmor::TabularText;
using zelmor::testing::ManualClock;
using zelmor::testing::ThemeGuard;
using zelmor::testing::widgetImage;

QColor withOpacity(QColor color, qreal opacity) {
  color.setAlphaF(color.alphaF() * static_cast<float>(opacity));
  return color;
}

// Allows a difference of one step out of 255 in each channel, which rounding can cause.
bool near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 &&
         std::abs(a.blue() - b.blue()) <= 1 && std::abs(a.alpha() - b.alpha()) <= 1;
}

class LatencyBadgeTest : public ::testing::Test {
protected:
  void SetUp() override {
    zelmor::Fonts::install();
    Strings::resetForTesting();
    // Blocks until the load has finished, so that labels are there when a test builds its first
    // badge. The reset before it drops what an earlier test may have loaded.
    QCoro::waitFor(Strings::load(QStringLiteral("en")));
  }
  void TearDown() override { Strings::resetForTesting(); }

  // The painted height of bar i: the rows of its middle column that differ from the pill above it.
  static int paintedBarHeight(const QImage& image, int bar) {
    // The middle column of the bar. With the 9, 3.5 and 2 of the size check below, bar 1 is read
    // at 9 + 5.5 + 1.75 = 16.25, so in column 16.
    const int x =
        static_cast<int>(LatencyBadge::padding + bar * (LatencyBadge::barWidth + LatencyBadge::barGap) +
                         LatencyBadge::barWidth / 2);
    // Row 3 lies above the scanned rows, so it gives the plain pill colour of the same column.
    const QRgb pill = image.pixel(x, 3);
    int rows = 0;
    // Within the bars' box, clear of the pill's rounded ends.
    for (int y = 6; y < 22; ++y) {
      const QRgb p = image.pixel(x, y);
      // Adds up the differences of the four channels. A sum of 24 or less counts as pill, which
      // drops faintly covered edge rows; together with the fractional bar heights this is why the
      // caller allows 1 px.
      rows += std::abs(qAlpha(p) - qAlpha(pill)) + std::abs(qRed(p) - qRed(pill)) +
                  std::abs(qGreen(p) - qGreen(pill)) + std::abs(qBlue(p) - qBlue(pill)) >
              24;
    }
    return rows;
  }

  ManualClock _clock;
  ThemeGuard _guard;
};

// The measuring flag is needed beside the lit count, because running() lights no bar, just like
// none(), but keeps all three at full height.
struct BarsRow {
  Latency latency;
  int lit;
  bool measuring;
};

TEST_F(LatencyBadgeTest, LightsTheBarsOfItsLatencyAndShrinksTheOthers) {
  const BarsRow rows[] = {
      {Latency::ms(119), 3, false}, {Latency::ms(120), 2, false}, {Latency::ms(249), 2, false},
      {Latency::ms(250), 1, false}, {Latency::none(), 0, false},  {Latency::running(), 0, true},
  };
  for (const AppTheme::Choice choice : {AppTheme::Choice::light, AppTheme::Choice::dark}) {
    ThemeGuard::use(choice);
    for (const BarsRow& row : rows) {
      const std::string name = row.latency.label().toStdString();
      LatencyBadge badge(row.latency);
      badge.resize(badge.sizeHint());
      const QFont font = LatencyBadge::labelFont();
      // The fixed parts come to 38.5, so a label 30 wide gives 68.5 and a width of 69. Rounding up
      // keeps the label's last fraction of a pixel inside.
      EXPECT_EQ(badge.sizeHint(),
                QSize(static_cast<int>(std::ceil(9 + 3 * 3.5 + 2 * 2 + 6 +
                                                 TabularText::advance(font, row.latency.label()) + 9)),
                      28))
          << name;
      EXPECT_EQ(badge.fillColor(), withOpacity(row.latency.tint(), row.measuring ? 0.06 : 0.10)) << name;
      EXPECT_EQ(badge.labelColor(), row.measuring ? withOpacity(Palette::ink(), 0.35) : row.latency.tint())
          << name;
      const QImage image = widgetImage(badge);
      for (int i = 0; i < 3; ++i) {
        const bool lit = i < row.lit;
        // Full heights are 5, 8.5 and 12. A bar that is out shrinks to 0.55 of that: 2.75, 4.675
        // and 6.6.
        const double full = 5 + 3.5 * i;
        const double height = lit || row.measuring ? full : full * 0.55;
        EXPECT_DOUBLE_EQ(badge.barHeight(i), height) << name << " bar " << i;
        EXPECT_EQ(badge.barColor(i), lit ? row.latency.tint() : withOpacity(Palette::ink(), 0.12))
            << name << " bar " << i;
        EXPECT_NEAR(paintedBarHeight(image, i), height, 1.0) << name << " bar " << i;
      }
    }
  }
}

TEST_F(LatencyBadgeTest, BarIMovesOver300Plus70IMillisecondsOnThePopSpring) {
  ThemeGuard::use(AppTheme::Choice::light);
  LatencyBadge badge(Latency::ms(40));
  badge.setLatency(Latency::ms(400));
  // Bars 1 and 2 go out and shrink; bar 0 stays lit and turns from green to coral.
  EXPECT_DOUBLE_EQ(badge.barHeight(2), 12);
  // No time has passed on the clock yet, so the badge still shows the state it starts from.
  EXPECT_EQ(badge.barColor(0), Palette::green());
  _clock.advance(30ms);
  EXPECT_FALSE(near(badge.barColor(0), Palette::green()));
  EXPECT_FALSE(near(badge.barColor(0), Palette::coral()));
  _clock.advance(120ms);
  for (int i = 1; i < 3; ++i) {
    // The clock stands at 30 + 120 = 150 ms. Bar 1 takes 370 ms and is at 0.41 of its way, bar 2
    // takes 440 ms and is at 0.34.
    const double t = 150.0 / (300 + 70 * i);
    const double full = 5 + 3.5 * i;
    EXPECT_NEAR(badge.barHeight(i), full + (full * 0.55 - full) * zelmor::SpringCurve::pop()(t), 1e-6) << i;
  }
  _clock.advance(150ms);  // 300 ms: bar 0 has arrived, bars 1 and 2 still move
  EXPECT_EQ(badge.barColor(0), Palette::coral());
  EXPECT_NE(badge.barHeight(1), 8.5 * 0.55);
  // Now 370 ms, the end for bar 1; the next 70 ms bring bar 2 to its end at 440 ms.
  _clock.advance(70ms);
  EXPECT_DOUBLE_EQ(badge.barHeight(1), 8.5 * 0.55);
  EXPECT_NE(badge.barHeight(2), 12 * 0.55);
  _clock.advance(70ms);
  EXPECT_DOUBLE_EQ(badge.barHeight(2), 12 * 0.55);
  EXPECT_EQ(badge.barColor(2), withOpacity(Palette::ink(), 0.12));

  // The spring overshoots: on the way back up, bar 2 rises past its full height before settling.
  badge.setLatency(Latency::ms(20));
  double highest = 0;
  // 44 steps of 10 ms are exactly bar 2's 440 ms, so it has settled after the last one.
  for (int step = 0; step < 44; ++step) {
    _clock.advance(10ms);
    highest = std::max(highest, badge.barHeight(2));
  }
  // The way from 6.6 to 12 is 5.4 long, so passing 12.3 takes an overshoot of more than 5 %.
  EXPECT_GT(highest, 12.3);
  EXPECT_DOUBLE_EQ(badge.barHeight(2), 12);
}

TEST_F(LatencyBadgeTest, AColourNeverCachedFollowsTheThemeAtPaintTime) {
  ThemeGuard::use(AppTheme::Choice::light);
  LatencyBadge badge(Latency::ms(300));
  const QColor light = badge.barColor(0);
  ThemeGuard::use(AppTheme::Choice::dark);
  EXPECT_EQ(badge.barColor(0), Palette::coral());
  // No call is made on the badge between the two themes, so the colour must be looked up when
  // asked for. This check makes sure that coral differs between the themes; otherwise the one
  // above would prove nothing.
  EXPECT_NE(badge.barColor(0), light);
}

}  // namespace
