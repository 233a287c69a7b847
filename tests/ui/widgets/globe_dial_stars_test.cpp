/*
 * Checks how GlobeDialStars places, scales and turns the dial's two stars, and which picture each
 * one uses. Frames are built by hand, without a widget or a clock, and passed to pose once for the
 * top star and once for the bottom one. The same frame must give both poses, because the stars
 * pulse in opposite phase.
 */
#include "ui/widgets/globe_dial_stars.h"

#include <gtest/gtest.h>

#include <QImage>

#include "ui/widgets/globe_dial_painter.h"

namespace {

using zelmor::GlobeDialFrame;
using zelmor::GlobeDialPainter;
using zelmor::GlobeDialStars;
using zelmor::HeroState;

// Builds a frame for a dial of side 300. The lit value is taken from the painter's own target for
// the state, so no fade is in progress.
GlobeDialFrame frameAt(HeroState state, double t) {
  GlobeDialFrame frame;
  frame.size = 300;
  frame.state = state;
  frame.t = t;
  frame.lit = GlobeDialPainter::litTarget(state);
  return frame;
}

TEST(GlobeDialStars, PosesAndPlaces) {
  struct Case {
    const char* what;
    HeroState state;
    double t;
    bool still;
    double topScale, topAngle, bottomScale, bottomAngle;
  };
  // Pulsing runs between scale 1, angle 0 and scale 1.12, angle 8. At t 0 both stars are half way,
  // at 1.06 and 4; at 0.9 the top one peaks while the bottom one rests, and at 2.7 they have
  // swapped. A still frame gives the same pose at 0.9 and at 2.7, so time has no part in it.
  const Case cases[] = {
      {"connected, top at its peak", HeroState::connected, 0.9, false, 1.12, 8, 1, 0},
      {"connected, bottom at its peak", HeroState::connected, 2.7, false, 1, 0, 1.12, 8},
      {"connecting, between", HeroState::connecting, 0, false, 1.06, 4, 1.06, 4},
      {"disconnecting pulses too", HeroState::disconnecting, 0.9, false, 1.12, 8, 1, 0},
      {"still: the top rests at 1, the bottom at its largest", HeroState::connected, 0.9, true, 1, 0, 1.12,
       8},
      {"still and busy", HeroState::connecting, 2.7, true, 1, 0, 1.12, 8},
      {"disconnected: neither", HeroState::disconnected, 0.9, false, 1, 0, 1, 0},
      {"failed still: neither", HeroState::failed, 0.9, true, 1, 0, 1, 0},
  };
  for (const Case& c : cases) {
    GlobeDialFrame frame = frameAt(c.state, c.t);
    frame.still = c.still;
    const auto top = GlobeDialStars::pose(frame, true);
    const auto bottom = GlobeDialStars::pose(frame, false);
    EXPECT_NEAR(top.scale, c.topScale, 1e-9) << c.what;
    EXPECT_NEAR(top.angle, c.topAngle, 1e-9) << c.what;
    EXPECT_NEAR(bottom.scale, c.bottomScale, 1e-9) << c.what;
    EXPECT_NEAR(bottom.angle, c.bottomAngle, 1e-9) << c.what;
  }

  GlobeDialFrame frame = frameAt(HeroState::connected, 0);
  EXPECT_EQ(GlobeDialStars::pose(frame, true).topLeft, QPointF(-24, 0))
      << "beyond the leading edge by 0.08 S";
  // With S = 300 the overhang is 0.08 x 300 = 24 and a star's box is 40 wide. The trailing left
  // edge is then 300 + 24 - 40 = 284, and the lower star's top is 300 - 40 = 260.
  EXPECT_EQ(GlobeDialStars::pose(frame, false).topLeft, QPointF(300 + 24 - 40, 260)) << "the trailing edge";
  frame.rightToLeft = true;
  EXPECT_EQ(GlobeDialStars::pose(frame, true).topLeft, QPointF(300 + 24 - 40, 0)) << "mirrored";
  EXPECT_EQ(GlobeDialStars::pose(frame, false).topLeft, QPointF(-24, 260)) << "mirrored";

  EXPECT_EQ(GlobeDialStars::imagePath(true, false), QStringLiteral(":/assets/images/star_upUnct.png"));
  EXPECT_EQ(GlobeDialStars::imagePath(false, true), QStringLiteral(":/assets/images/star_downAct.png"));
  for (const bool top : {true, false}) {
    for (const bool lit : {true, false}) {
      // A resource that fails to load gives a null image of size 0 x 0, so the size check also
      // proves that all four pictures are built in.
      const QImage image(GlobeDialStars::imagePath(top, lit));
      EXPECT_EQ(image.size(), QSize(120, 120)) << top << lit;
    }
  }
}

}  // namespace
