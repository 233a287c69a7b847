/*
 * Covers two promises of PingText: digits of equal width, so a changing number does not shift the
 * layout, and a cross-fade when the text changes. Widths are measured through TabularText and then
 * confirmed by looking for ink in the painted cells. The fade runs on a manual clock, so each test
 * decides how much time passes between two looks at it.
 */
#include "ui/widgets/ping_text.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QFontMetricsF>

#include "l10n/strings.h"
#include "tests/support/manual_clock.h"
#include "tests/ui/theme_guard.h"
#include "tests/ui/widget_image.h"
#include "ui/fonts.h"
#include "ui/palette.h"
#include "ui/widgets/tabular_text.h"

namespace {

using namespace std::chrono_literals;
using zelmor::AppTheme;
using zelmor::Latency;
using zelmor::PingText;
using zelmor::Strings;
using zelmor::TabularText;
using zelmor::testing::ManualClock;
using zelmor::testing::ThemeGuard;
using zelmor::testing::widgetImage;

class PingTextTest : public ::testing::Test {
protected:
  void SetUp() override {
    zelmor::Fonts::install();
    Strings::resetForTesting();
    // The strings load in a coroutine; waiting here means they are in place before a test builds
    // its first text.
    QCoro::waitFor(Strings::load(QStringLiteral("en")));
    ThemeGuard::use(AppTheme::Choice::light);
  }
  // Strings are shared by the whole process, so they are cleared again for the tests that follow.
  void TearDown() override { Strings::resetForTesting(); }

  ManualClock _clock;
  ThemeGuard _guard;
};

// The columns between `from` and `to` with ink in them.
int inkedColumns(const QImage& image, int from, int to) {
  int columns = 0;
  for (int x = from; x < to; ++x) {
    for (int y = 0; y < image.height(); ++y) {
      if (qAlpha(image.pixel(x, y)) > 64) {
        ++columns;
        // One pixel is enough for a column to count, whatever its height.
        break;
      }
    }
  }
  return columns;
}

TEST_F(PingTextTest, EveryDigitTakesTheSameAdvance) {
  const PingText ones(Latency::ms(111), 13);
  const QFont font = ones.textFont();
  const QFontMetricsF metrics(font);
  // Poppins' own figures are proportional: without the cells the two would differ.
  ASSERT_NE(metrics.horizontalAdvance(QStringLiteral("111")),
            metrics.horizontalAdvance(QStringLiteral("888")));
  const qreal cell = TabularText::digitCell(font);
  for (char digit = '0'; digit <= '9'; ++digit)
    EXPECT_DOUBLE_EQ(TabularText::advance(font, QString(QLatin1Char(digit))), cell) << digit;
  // Only digits get cells; the space and the letters keep the font's own advance.
  EXPECT_DOUBLE_EQ(TabularText::advance(font, QStringLiteral("111 ms")),
                   3 * cell + metrics.horizontalAdvance(QStringLiteral(" ms")));
  for (const int ms : {100, 247, 888, 999})
    EXPECT_EQ(PingText(Latency::ms(ms), 13).sizeHint(), ones.sizeHint()) << ms;

  // Painted: each of the three "1"s sits in the middle of its cell, as wide apart as the "8"s.
  PingText eights(Latency::ms(888), 13);
  PingText oneWidget(Latency::ms(111), 13);
  eights.resize(eights.sizeHint());
  oneWidget.resize(oneWidget.sizeHint());
  const QImage one = widgetImage(oneWidget);
  const QImage eight = widgetImage(eights);
  for (int i = 0; i < 3; ++i) {
    // Cell edges are cut to whole pixels: a cell 8.4 wide would give the ranges 0 to 8, 8 to 16
    // and 16 to 25.
    const int from = static_cast<int>(i * cell);
    const int to = static_cast<int>((i + 1) * cell);
    EXPECT_GT(inkedColumns(one, from, to), 0) << "digit " << i;
    EXPECT_GT(inkedColumns(eight, from, to), 0) << "digit " << i;
  }
}

TEST_F(PingTextTest, ANewTextCrossFadesOver250Milliseconds) {
  PingText text(Latency::ms(40), 13);
  EXPECT_DOUBLE_EQ(text.fadeProgress(), 1);
  text.setLatency(Latency::ms(400));
  EXPECT_EQ(text.previousText(), QStringLiteral("40 ms"));
  EXPECT_DOUBLE_EQ(text.fadeProgress(), 0);
  // Half of the 250 ms has passed, so the progress is exactly 0.5.
  _clock.advance(125ms);
  EXPECT_DOUBLE_EQ(text.fadeProgress(), 0.5);
  text.resize(text.sizeHint());
  const QImage halfway = widgetImage(text);
  _clock.advance(125ms);
  EXPECT_DOUBLE_EQ(text.fadeProgress(), 1);
  const QImage settled = widgetImage(text);
  // Halfway both texts show, each at half strength: the old green under the new coral.
  int green = 0;
  int coral = 0;
  for (const QImage* image : {&halfway, &settled}) {
    // Counting starts afresh for each image, so after the loop both counters hold the settled
    // picture alone.
    green = coral = 0;
    for (int y = 0; y < image->height(); ++y) {
      for (int x = 0; x < image->width(); ++x) {
        const QColor p = image->pixelColor(x, y);
        // Very faint pixels carry too little colour to be told apart reliably.
        if (p.alpha() < 40) continue;
        green += p.green() > p.red() + 30;
        coral += p.red() > p.green() + 30;
      }
    }
    if (image == &halfway) {
      EXPECT_GT(green, 0);
      EXPECT_GT(coral, 0);
    }
  }
  // Once settled, nothing of the old text may remain.
  EXPECT_EQ(green, 0);
  EXPECT_GT(coral, 0);

  // The same text again (a measurement's value that did not change) does not fade.
  text.setLatency(Latency(400, true));
  EXPECT_DOUBLE_EQ(text.fadeProgress(), 0) << "measuring shows its own text";
  _clock.advance(250ms);
  // The value goes from 400 to none, but while measuring the text is the same for both, so the
  // finished fade stays at 1 instead of starting over.
  text.setLatency(Latency(std::nullopt, true));
  EXPECT_DOUBLE_EQ(text.fadeProgress(), 1);
}

}  // namespace
