/*
 * Tests how a latency turns into a colour, a text and a number of lit bars. Latency does this with
 * limits at 120 and 250, PingText with limits of its own at 100 and 300. The tables hold the
 * values on both sides of each limit, so a comparison that is off by one fails. All rows run in
 * both themes.
 */
#include "ui/widgets/latency.h"

#include <gtest/gtest.h>

#include <QCoroTask>

#include "l10n/strings.h"
#include "tests/ui/theme_guard.h"
#include "ui/palette.h"
#include "ui/widgets/ping_text.h"

namespace {

using zelmor::AppTheme;
using zelmor::Latency;
using zelmor::Palette;
using zelmor::PingText;
using zelmor::Strings;
using zelmor::testing::ThemeGuard;

class LatencyTest : public ::testing::Test {
protected:
  void SetUp() override {
    Strings::resetForTesting();
    // Waits for the load to finish, since the texts compared below depend on the language.
    QCoro::waitFor(Strings::load(QStringLiteral("en")));
  }
  void TearDown() override { Strings::resetForTesting(); }

  ThemeGuard _guard;
};

struct BadgeRow {
  Latency latency;
  // A function and not a colour, because the palette's answer depends on the theme. The rows are
  // built before ThemeGuard::use, so a stored colour would belong to the wrong theme in at least
  // one of the two runs.
  QColor (*tint)();
  const char* label;
  int bars;
};

TEST_F(LatencyTest, TintLabelAndLitBarsChangeAt120And250) {
  const BadgeRow rows[] = {
      {Latency::ms(0), &Palette::green, "0 ms", 3},
      {Latency::ms(119), &Palette::green, "119 ms", 3},
      {Latency::ms(120), &Palette::amber, "120 ms", 2},
      {Latency::ms(249), &Palette::amber, "249 ms", 2},
      {Latency::ms(250), &Palette::coral, "250 ms", 1},
      {Latency::ms(3000), &Palette::coral, "3000 ms", 1},
      {Latency::none(), &Palette::ink, "\u2014", 0},
      {Latency::running(), &Palette::ink, "\u00B7\u00B7\u00B7", 0},
  };
  for (const AppTheme::Choice choice : {AppTheme::Choice::light, AppTheme::Choice::dark}) {
    ThemeGuard::use(choice);
    for (const BadgeRow& row : rows) {
      const std::string name = row.latency.label().toStdString();
      EXPECT_EQ(row.latency.tint(), row.tint()) << name;
      EXPECT_EQ(row.latency.label(), QString::fromUtf8(row.label)) << name;
      EXPECT_EQ(row.latency.litBars(), row.bars) << name;
    }
  }
  EXPECT_FALSE(Latency::ms(40).measuring());
  EXPECT_TRUE(Latency::running().measuring());
  // A running measurement has no number at all, so it cannot be mistaken for 0 ms, which is a
  // valid latency with three bars.
  EXPECT_EQ(Latency::running().milliseconds(), std::nullopt);
}

struct PingRow {
  Latency latency;
  QColor (*color)();
  // Multiplied into the colour's own alpha, so 1 leaves the colour as it is.
  qreal opacity;
  const char* text;
};

// The rows between the two sets of limits matter most: 119 ms is amber here but green in the
// badge, and 250 ms is amber here but coral there.
TEST_F(LatencyTest, PingTextHasItsOwnThresholdsAt100And300) {
  const PingRow rows[] = {
      {Latency::ms(99), &Palette::green, 1, "99 ms"},
      {Latency::ms(100), &Palette::amber, 1, "100 ms"},
      {Latency::ms(119), &Palette::amber, 1, "119 ms"},
      {Latency::ms(250), &Palette::amber, 1, "250 ms"},
      {Latency::ms(299), &Palette::amber, 1, "299 ms"},
      {Latency::ms(300), &Palette::coral, 1, "300 ms"},
      {Latency::none(), &Palette::ink, 0.35, "\u2014"},
      {Latency::running(), &Palette::ink, 0.35, "\u2026"},  // "Servers.pingMeasuring"
  };
  for (const AppTheme::Choice choice : {AppTheme::Choice::light, AppTheme::Choice::dark}) {
    ThemeGuard::use(choice);
    for (const PingRow& row : rows) {
      QColor expected = row.color();
      expected.setAlphaF(expected.alphaF() * static_cast<float>(row.opacity));
      EXPECT_EQ(PingText::colorOf(row.latency), expected) << row.text;
      EXPECT_EQ(PingText::textOf(row.latency), QString::fromUtf8(row.text));
    }
  }
}

}  // namespace
