/*
 * Checks the ring of ticks around the dial, first as numbers and then as pixels. GlobeTickRing
 * gives a resting alpha and a colour for each state, and in the moving states a bright head runs
 * round with a fading tail behind it. The paint test compares rendered pixels with the same alpha
 * and colour functions that the earlier tests pin down, so a fault in those shows up there first.
 */
#include "ui/widgets/globe_tick_ring.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <numbers>

#include "tests/ui/theme_guard.h"
#include "ui/palette.h"

namespace {

using zelmor::AppTheme;
using zelmor::GlobeTickRing;
using zelmor::HeroState;
using zelmor::Palette;
using zelmor::testing::ThemeGuard;

// The expected alpha a given number of degrees behind the head. It is 1 at the head and falls with
// a square to the base at the tail's end: 30 behind on a tail of 150 gives f = 0.8 and 0.1 + 0.9 x
// 0.64 = 0.676. Only valid for distances up to the length, as beyond it the square would rise
// again.
double tail(double base, double behind, double length) {
  const double f = 1 - behind / length;
  return base + (1 - base) * f * f;
}

TEST(GlobeTickRing, AlphaTable) {
  struct Case {
    const char* what;
    HeroState state;
    int tick;
    double t;
    bool still;
    double alpha;
  };
  // The head a twelfth of the way round (a hair past, so rounding never puts it just short).
  const double connectingAt30 = 1.1 / 12 + 1e-12;
  // Distances behind the head go round the circle. With the head at 0, tick 71 at 355 degrees is 5
  // behind. With it at 30, tick 36 at 180 is 210 behind, past the tail of 150. Disconnecting
  // mirrors this: the head is at -30, which is tick 66, and tick 0 lies 30 behind it clockwise.
  const Case cases[] = {
      {"disconnected rests", HeroState::disconnected, 0, 0.5, false, 0.1},
      {"failed rests", HeroState::failed, 17, 3.3, false, 0.4},
      {"connecting: the head", HeroState::connecting, 0, 0, false, 1},
      {"connecting: 5 degrees behind", HeroState::connecting, 71, 0, false, tail(0.1, 5, 150)},
      {"connecting: ahead of the head", HeroState::connecting, 1, 0, false, 0.1},
      {"connecting: the head at 30", HeroState::connecting, 6, connectingAt30, false, 1},
      {"connecting: 30 behind", HeroState::connecting, 0, connectingAt30, false, tail(0.1, 30, 150)},
      {"connecting: past the tail", HeroState::connecting, 36, connectingAt30, false, 0.1},
      {"connecting: a turn later", HeroState::connecting, 6, connectingAt30 + 1.1, false, 1},
      {"connected: past the 110 tail", HeroState::connected, 6, 3.5, false, 0.3},
      {"connected: head at 180", HeroState::connected, 36, 3.5, false, 1},
      {"connected: 55 behind", HeroState::connected, 25, 3.5, false, tail(0.3, 55, 110)},
      {"disconnecting runs anticlockwise", HeroState::disconnecting, 66, connectingAt30, false, 1},
      {"disconnecting: the tail trails clockwise", HeroState::disconnecting, 0, connectingAt30, false,
       tail(0.1, 30, 150)},
      {"disconnecting: ahead", HeroState::disconnecting, 60, connectingAt30, false, 0.1},
      {"still rests at the base", HeroState::connected, 36, 3.5, true, 0.3},
      {"still connecting", HeroState::connecting, 0, 0, true, 0.1},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(GlobeTickRing::alpha(c.state, c.tick, c.t, c.still), c.alpha, 1e-9) << c.what;
}

TEST(GlobeTickRing, ColoursByState) {
  ThemeGuard guard;
  for (const AppTheme::Choice choice : {AppTheme::Choice::light, AppTheme::Choice::dark}) {
    ThemeGuard::use(choice);
    EXPECT_EQ(GlobeTickRing::colour(HeroState::disconnected), Palette::ink());
    EXPECT_EQ(GlobeTickRing::colour(HeroState::connecting), Palette::accent());
    EXPECT_EQ(GlobeTickRing::colour(HeroState::connected), Palette::accent());
    EXPECT_EQ(GlobeTickRing::colour(HeroState::disconnecting), Palette::accent());
    EXPECT_EQ(GlobeTickRing::colour(HeroState::failed), Palette::coral());
  }
}

// The pixel in the middle of major tick `tick` of a ring of side 200.
QColor majorTick(const QImage& image, int tick) {
  const double outer = 98;
  // Major ticks run from the outer radius inwards by 0.085 of it, so half of that is the middle of
  // their length, about 93.8 from the centre.
  const double middle = outer * (1 - 0.085 / 2);
  // Tick 0 is at the top and ticks count clockwise, which is why x takes the sine and y the
  // negated cosine below.
  const double angle = 5.0 * tick * std::numbers::pi / 180;
  return image.pixelColor(QPointF(100 + std::sin(angle) * middle, 100 - std::cos(angle) * middle).toPoint());
}

TEST(GlobeTickRing, PaintsEachTickInTheStateColourWithItsAlphaReplaced) {
  ThemeGuard guard;
  ThemeGuard::use(AppTheme::Choice::light);
  struct Case {
    HeroState state;
    double t;
  };
  for (const Case c : {Case{HeroState::connecting, 1.1 / 12}, Case{HeroState::disconnecting, 1.1 / 12},
                       Case{HeroState::failed, 0}, Case{HeroState::connected, 3.5}}) {
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    GlobeTickRing::paint(painter, QSizeF(200, 200), c.state, c.t, false);
    // Ended before the pixels are read, so that all drawing has reached the image.
    painter.end();
    const QColor colour = GlobeTickRing::colour(c.state);
    // Every sixth tick, 30 degrees apart, is a major one.
    for (int tick = 0; tick < GlobeTickRing::ticks; tick += 6) {
      const QColor pixel = majorTick(image, tick);
      // The tolerance, about 10 of 255 levels, leaves room for antialiasing at the tick's edges.
      EXPECT_NEAR(pixel.alphaF(), GlobeTickRing::alpha(c.state, tick, c.t, false), 0.04)
          << static_cast<int>(c.state) << " tick " << tick;
      // Reading a premultiplied pixel divides the colour by its alpha, which enlarges the rounding
      // error: at 0.25 one stored level is about four levels of colour.
      if (pixel.alphaF() < 0.25) continue;  // faint pixels carry too few bits of colour
      EXPECT_NEAR(pixel.red(), colour.red(), 3) << static_cast<int>(c.state) << " tick " << tick;
      EXPECT_NEAR(pixel.blue(), colour.blue(), 3) << static_cast<int>(c.state) << " tick " << tick;
    }
    // Minor ticks are shorter: nothing where a major one would reach its inner end.
    const double angle = 5.0 * 3 * std::numbers::pi / 180;
    // Tick 3 is a minor one. This point is about 90.7 from the centre, while a major tick would
    // reach in to about 89.7 and cover it.
    const double inner = 98 * (1 - 0.075);
    EXPECT_EQ(
        qAlpha(image.pixel(QPointF(100 + std::sin(angle) * inner, 100 - std::cos(angle) * inner).toPoint())),
        0);
  }
}

}  // namespace
