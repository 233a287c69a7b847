/*
 * Checks the two colour helpers: one scales a colour's alpha, the other mixes two colours channel
 * by channel. Tolerances allow for the rounding of stored channels.
 */
#include "ui/widgets/color_blend.h"

#include <gtest/gtest.h>

namespace {

using zelmor::ColorBlend;

// QColor keeps 16 bits a channel.
constexpr double channelStep = 1.0 / 65535;

TEST(ColorBlend, OpacityScalesTheAlphaTheColourAlreadyHas) {
  EXPECT_NEAR(ColorBlend::withOpacity(QColor(10, 20, 30), 0.5).alphaF(), 0.5, channelStep);
  // The opacity multiplies the alpha instead of replacing it: 128 / 255 is about 0.502, and half
  // of that about 0.251.
  const QColor half = ColorBlend::withOpacity(QColor(10, 20, 30, 128), 0.5);
  EXPECT_EQ(half.rgb(), QColor(10, 20, 30).rgb()) << "the channels stay";
  EXPECT_NEAR(half.alphaF(), 128 / 255.0 * 0.5, channelStep);
  EXPECT_EQ(ColorBlend::withOpacity(QColor(10, 20, 30), 0).alpha(), 0);
}

TEST(ColorBlend, MixesEveryChannelAndAlphaAndHoldsTheEndsOutsideZeroToOne) {
  const QColor from(0, 100, 200, 0);
  const QColor to(200, 100, 0, 255);
  struct Case {
    double t;
    QColor expected;
  };
  // A `t` of -0.5 or 1.5 gives the nearer end itself. Halfway, the alpha is 127.5, which the
  // tolerance of 1 lets round either way.
  for (const Case& c :
       {Case{0, from}, Case{1, to}, Case{-0.5, from}, Case{1.5, to}, Case{0.5, QColor(100, 100, 100, 128)}}) {
    const QColor mixed = ColorBlend::mixed(from, to, c.t);
    EXPECT_NEAR(mixed.red(), c.expected.red(), 1) << c.t;
    EXPECT_NEAR(mixed.green(), c.expected.green(), 1) << c.t;
    EXPECT_NEAR(mixed.blue(), c.expected.blue(), 1) << c.t;
    EXPECT_NEAR(mixed.alpha(), c.expected.alpha(), 1) << c.t;
  }
}

}  // namespace
