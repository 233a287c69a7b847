#include "ui/widgets/globe_dial_painter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "tests/ui/theme_guard.h"
#include "ui/palette.h"
#include "ui/widgets/globe_night_rim.h"
#include "ui/widgets/globe_spin.h"

namespace {

using zelmor::AppTheme;
using zelmor::GeoPoint;
using zelmor::GlobeDialFrame;
using zelmor::GlobeDialPainter;
using zelmor::GlobeSpin;
using zelmor::HeroState;
using zelmor::Palette;
using zelmor::testing::ThemeGuard;

GlobeDialFrame frameAt(HeroState state, double t) {
  GlobeDialFrame frame;
  frame.size = 300;
  frame.state = state;
  frame.t = t;
  frame.glow = GlobeDialPainter::glowTarget(state);
  frame.lit = GlobeDialPainter::litTarget(state);
  return frame;
}

TEST(GlobeDialPainter, FadeTargetsByState) {
  struct Case {
    HeroState state;
    double glow, lit;
  };
  const Case cases[] = {{HeroState::disconnected, 0, 0},
                        {HeroState::connecting, 0.5, 0.5},
                        {HeroState::connected, 1, 1},
                        {HeroState::disconnecting, 0.5, 0},
                        {HeroState::failed, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(GlobeDialPainter::glowTarget(c.state), c.glow) << static_cast<int>(c.state);
    EXPECT_EQ(GlobeDialPainter::litTarget(c.state), c.lit) << static_cast<int>(c.state);
  }
}

TEST(GlobeDialPainter, RippleAndPopRunAfterAConnect) {
  GlobeDialFrame frame = frameAt(HeroState::connected, 10);
  EXPECT_FALSE(GlobeDialPainter::ripple(frame)) << "no connect seen: created connected";
  EXPECT_EQ(GlobeDialPainter::pop(frame), 1);

  frame.connectedAt = 10;
  auto start = GlobeDialPainter::ripple(frame);
  ASSERT_TRUE(start);
  EXPECT_NEAR(start->scale, 0.94, 1e-12);
  EXPECT_NEAR(start->opacity, 0.7, 1e-12);
  EXPECT_NEAR(GlobeDialPainter::pop(frame), 0.94, 1e-12) << "the pop first shrinks the sphere";

  frame.t = 10 + 1.1 - 1e-9;
  auto end = GlobeDialPainter::ripple(frame);
  ASSERT_TRUE(end);
  EXPECT_NEAR(end->scale, 1.40, 1e-6);
  EXPECT_NEAR(end->opacity, 0, 1e-6);
  frame.t = 10 + 1.11;
  EXPECT_FALSE(GlobeDialPainter::ripple(frame)) << "over after 1.1 s";

  frame.t = 10 + M_PI / 28;  // cos(14 d) = 0
  EXPECT_NEAR(GlobeDialPainter::pop(frame), 1, 1e-12);
  frame.t = 10 + M_PI / 14;  // cos(14 d) = -1: past the rest, damped
  EXPECT_NEAR(GlobeDialPainter::pop(frame), 1 + 0.06 * std::exp(-6 * M_PI / 14), 1e-12);
  frame.t = 10 + 1.21;
  EXPECT_EQ(GlobeDialPainter::pop(frame), 1) << "over after 1.2 s";

  frame.t = 10.3;
  frame.still = true;
  EXPECT_FALSE(GlobeDialPainter::ripple(frame)) << "reduced motion";
  EXPECT_EQ(GlobeDialPainter::pop(frame), 1);
}

TEST(GlobeDialPainter, ShakeSwingsThreeTimesIn420Ms) {
  GlobeDialFrame frame = frameAt(HeroState::failed, 4);
  EXPECT_EQ(GlobeDialPainter::shake(frame), 0) << "before any failure";
  frame.failedAt = 4;
  struct Case {
    double v;
    double shift;
  };
  const Case cases[] = {{0, 0},   {1.0 / 12, 10 * 11.0 / 12}, {3.0 / 12, -10 * 9.0 / 12},
                        {0.5, 0}, {5.0 / 12, 10 * 7.0 / 12},  {1, 0}};
  for (const Case& c : cases) {
    frame.t = 4 + 0.42 * c.v;
    EXPECT_NEAR(GlobeDialPainter::shake(frame), c.shift, 1e-9) << c.v;
  }
  frame.t = 9;
  EXPECT_NEAR(GlobeDialPainter::shake(frame), 0, 1e-12) << "long over";
  frame.t = 4 + 0.42 / 12;
  frame.still = true;
  EXPECT_EQ(GlobeDialPainter::shake(frame), 0) << "reduced motion";
}

TEST(GlobeDialPainter, BleedCoversTheEffectsAndTheNightGlow) {
  EXPECT_NEAR(GlobeDialPainter::bleed(313, false), 0.12 * 313, 1e-12);
  EXPECT_NEAR(GlobeDialPainter::bleed(200, false), 24, 1e-12);
  // The warm disc's Gaussian tail falls below 1/255 about 172 px past its edge.
  const double night = GlobeDialPainter::bleed(313, true);
  EXPECT_GT(night, 165);
  EXPECT_LT(night, 180);
}

// Frames of the dial painted with the square at (bleed, bleed) in an image of square plus bleed.
class DialFrames : public ::testing::Test {
protected:
  void SetUp() override { ThemeGuard::use(AppTheme::Choice::light); }

  QImage paint(const GlobeDialFrame& frame, GlobeSpin& spin) {
    _bleed = std::ceil(GlobeDialPainter::bleed(frame.size, Palette::dark()));
    const int side = static_cast<int>(frame.size + 2 * _bleed);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(_bleed, _bleed);
    GlobeDialPainter::paint(painter, frame, spin);
    return image;
  }
  QImage paint(const GlobeDialFrame& frame) {
    GlobeSpin spin;
    return paint(frame, spin);
  }
  // A pixel by its place in the square.
  QColor at(const QImage& image, QPointF p) const {
    return image.pixelColor((p + QPointF(_bleed, _bleed)).toPoint());
  }

  ThemeGuard _guard;
  double _bleed = 0;
};

TEST_F(DialFrames, LondonsMarkerSitsWhereTheCappedTiltPutsIt) {
  GlobeDialFrame frame = frameAt(HeroState::connected, 2);
  frame.point = GeoPoint::city(QStringLiteral("London"));
  frame.still = true;  // the view jumps to the point at once
  GlobeSpin spin;
  const QImage image = paint(frame, spin);
  EXPECT_EQ(spin.tilt, 35);
  EXPECT_EQ(spin.lon, -0.13);
  // The dots' square: D = 240 inset by 0.02 D, so r = 115.2 around (150, 150); London lies
  // 16.51 degrees north of a view centre at latitude 35 (36.06 would put it 2 px lower).
  const double r = 0.96 * 240 / 2;
  const double y = 150 - std::sin(16.51 * M_PI / 180) * 0.97 * r;
  for (const double dy : {-3.0, 0.0, 3.0}) {
    const QColor core = at(image, QPointF(150, y + dy));
    EXPECT_NEAR(core.red(), Palette::accent().red(), 6) << dy;
    EXPECT_NEAR(core.green(), Palette::accent().green(), 6) << dy;
  }
  EXPECT_GT(at(image, QPointF(150, y + 6.4)).lightness(), 240) << "the white disc below the core";
  EXPECT_GT(at(image, QPointF(150, y - 6.4)).lightness(), 240) << "the white disc above the core";
}

TEST_F(DialFrames, MarkerRingsShowOnlyWithMotion) {
  // A point in the open Atlantic on the equator under a view that faces it already: no frame
  // turns the globe, and no land lies within the rings' reach.
  GlobeDialFrame frame = frameAt(HeroState::connected, 2.4);  // the rings at 0.04 r and 0.15 r
  frame.point = GeoPoint{0, -25};
  GlobeSpin spin{-25, 0, 2.4};
  const QImage rings = paint(frame, spin);
  frame.still = true;
  const QImage still = paint(frame, spin);
  frame.still = false;
  frame.point.reset();
  const QImage none = paint(frame, spin);  // no time passes: the view stays
  EXPECT_EQ(spin.lon, -25);
  EXPECT_EQ(spin.tilt, 0);
  const double r = 0.96 * 240 / 2;
  int ringPixels = 0;
  for (int a = 0; a < 360; a += 10) {
    const QPointF p(150 + 0.15 * r * std::cos(a * M_PI / 180), 150 + 0.15 * r * std::sin(a * M_PI / 180));
    const auto blueness = [](const QColor& c) { return c.blue() - c.red(); };
    ringPixels += blueness(at(rings, p)) > blueness(at(none, p)) + 15;
    EXPECT_EQ(at(still, p), at(none, p)) << "no ring under still, angle " << a;
  }
  EXPECT_GT(ringPixels, 24) << "the ring of 0.15 r shows all round";
}

TEST_F(DialFrames, NightGlowAndRimOnlyInTheDarkTheme) {
  const QPointF beside(300 + 30, 150);    // 30 px right of the square, clear of the stars and the shadow
  const QPointF topEdge(150, 30 + 0.75);  // on the rim at the sphere's top
  const QPointF inside(150, 34);
  const QImage light = paint(frameAt(HeroState::connected, 1));
  EXPECT_EQ(at(light, beside).alpha(), 0);
  // The light theme's rim is ink at 0.05: no light line along the sphere's top edge.
  const QImage lightIdle = paint(frameAt(HeroState::disconnected, 1));
  EXPECT_LE(at(lightIdle, topEdge).lightness(), at(lightIdle, inside).lightness() + 1);

  ThemeGuard::use(AppTheme::Choice::dark);
  const QImage dark = paint(frameAt(HeroState::connected, 1));
  EXPECT_GT(at(dark, beside).alpha(), 20) << "the glow reaches past the square";
  EXPECT_EQ(at(paint(frameAt(HeroState::disconnected, 1)), beside).alpha(), 0) << "faded out when idle";

  const int drawn = zelmor::GlobeNightRim::drawnCount();
  const QImage night = paint(frameAt(HeroState::disconnected, 1));
  paint(frameAt(HeroState::failed, 2));
  paint(frameAt(HeroState::disconnecting, 3));
  EXPECT_LE(zelmor::GlobeNightRim::drawnCount(), drawn + 1) << "drawn once per size and kept";
  // The night rim lifts the sphere's top edge above the dark base just inside it.
  EXPECT_GT(at(night, topEdge).lightness(), at(night, inside).lightness() + 4);
}

TEST_F(DialFrames, TicksOfEachStateAtKnownAngles) {
  // At t = 3.5 the connected head stands at 180 degrees; the busy ones, 1.1 s a turn, just past 0.
  struct Probe {
    HeroState state;
    double t;
    int tick;
    double alpha;
  };
  const double busyTail30 = 0.1 + 0.9 * std::pow(1 - 30.0 / 150, 2);
  const Probe probes[] = {
      {HeroState::disconnected, 3.5, 0, 0.1},
      {HeroState::disconnected, 3.5, 36, 0.1},
      {HeroState::failed, 3.5, 18, 0.4},
      {HeroState::failed, 3.5, 54, 0.4},
      {HeroState::connected, 3.5, 36, 1},
      {HeroState::connected, 3.5, 30, 0.3 + 0.7 * std::pow(1 - 30.0 / 110, 2)},
      {HeroState::connected, 3.5, 42, 0.3},
      {HeroState::connecting, 2.2 + 1e-9, 0, 1},
      {HeroState::connecting, 2.2 + 1e-9, 66, busyTail30},
      {HeroState::connecting, 2.2 + 1e-9, 6, 0.1},
      {HeroState::disconnecting, 2.2 + 1e-9, 0, 1},
      {HeroState::disconnecting, 2.2 + 1e-9, 6, busyTail30},
      {HeroState::disconnecting, 2.2 + 1e-9, 66, 0.1},
  };
  for (const Probe& p : probes) {
    const QImage image = paint(frameAt(p.state, p.t));
    const double angle = 5.0 * p.tick * M_PI / 180;
    const double middle = 148 * (1 - 0.085 / 2);
    const QColor pixel = at(image, QPointF(150 + std::sin(angle) * middle, 150 - std::cos(angle) * middle));
    EXPECT_NEAR(pixel.alphaF(), p.alpha, 0.05) << static_cast<int>(p.state) << " tick " << p.tick;
  }
}

TEST_F(DialFrames, ConnectingShowsTheLitStarsAtHalfOverTheUnlitAtHalf) {
  // The top star's box at rest (reduced motion, so no pulse) and the middle of its big sparkle.
  auto starPixel = [&](double lit) {
    GlobeDialFrame frame = frameAt(HeroState::connecting, 0);
    frame.still = true;
    frame.lit = lit;
    return at(paint(frame), QPointF(-24 + 40 * 56.0 / 120, 40 * 64.0 / 120));
  };
  const QColor unlit = starPixel(0);
  const QColor half = starPixel(0.5);
  const QColor lit = starPixel(1);
  // Both at half opacity, the lit one on top: alpha 0.5 + 0.5 x 0.5 where both are opaque, and
  // the lit colour weighs twice the unlit one.
  EXPECT_NEAR(half.alphaF(), 0.75, 0.01);
  EXPECT_NEAR(half.red(), (unlit.red() + 2 * lit.red()) / 3.0, 3);
  EXPECT_NEAR(half.blue(), (unlit.blue() + 2 * lit.blue()) / 3.0, 3);
  EXPECT_GT(std::abs(lit.red() - unlit.red()), 40) << "the two images differ there";
  EXPECT_EQ(GlobeDialPainter::litTarget(HeroState::connecting), 0.5);
}

TEST_F(DialFrames, ShakeShiftsTheWholeSquare) {
  GlobeDialFrame calm = frameAt(HeroState::failed, 5 + 0.42 / 12);
  GlobeDialFrame shaken = calm;
  shaken.failedAt = 5;
  const QImage before = paint(calm);
  const QImage after = paint(shaken);
  // Everything moves with the square: the centre of mass of the whole frame moves by 10 (1 - 1/12).
  auto centreOfTick = [](const QImage& image) {
    double sum = 0;
    double weight = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const double a = qAlpha(image.pixel(x, y));
        sum += a * x;
        weight += a;
      }
    }
    return sum / weight;
  };
  EXPECT_NEAR(centreOfTick(after) - centreOfTick(before), 10 * 11.0 / 12, 0.3);
}

}  // namespace
