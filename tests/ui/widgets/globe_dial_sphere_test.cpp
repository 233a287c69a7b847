/*
 * Checks the colours and the mode that GlobeDialSphere derives from a HeroState. Dot, marker and
 * shadow colours come from static calls that take only the state, so the theme is set through
 * ThemeGuard before each table of expected colours is built. Both tables hold every state the
 * modes test knows, so a change to one state's look shows up under each theme. The mode checks
 * need no theme.
 */
#include "ui/widgets/globe_dial_sphere.h"

#include <gtest/gtest.h>

#include "tests/ui/theme_guard.h"
#include "ui/palette.h"

namespace {

using zelmor::AppTheme;
using zelmor::GlobeDialSphere;
using zelmor::GlobeMode;
using zelmor::HeroState;
using zelmor::Palette;
using zelmor::testing::ThemeGuard;

TEST(GlobeDialSphere, ColourTable) {
  ThemeGuard guard;
  // The colour comes in by value, so the palette's own copy is untouched. It replaces the alpha
  // and does not multiply it.
  auto at = [](QColor c, double alpha) {
    c.setAlphaF(static_cast<float>(alpha));
    return c;
  };
  ThemeGuard::use(AppTheme::Choice::dark);
  const QColor nightGrey = QColor::fromRgba(0xFF6B7290);
  const struct {
    HeroState state;
    // QColor equality compares the colour channels as well as alpha. The invisible shadow of a
    // connected dark dial must therefore still be black with alpha 0, not another hue at alpha 0.
    QColor dot, marker, shadow;
  } dark[] = {
      {HeroState::connected, at(Palette::accentLight(), 0.9), Palette::accent(), at(Qt::black, 0)},
      {HeroState::connecting, at(Palette::accent(), 0.6), Palette::accent(), at(Qt::black, 0.45)},
      {HeroState::disconnecting, at(nightGrey, 0.5), QColor::fromRgba(0xFF8A90AA), at(Qt::black, 0.45)},
      {HeroState::disconnected, at(nightGrey, 0.5), QColor::fromRgba(0xFF8A90AA), at(Qt::black, 0.45)},
      {HeroState::failed, at(nightGrey, 0.5), Palette::coral(), at(Qt::black, 0.45)},
  };
  for (const auto& c : dark) {
    EXPECT_EQ(GlobeDialSphere::dotColour(c.state), c.dot) << "dark " << static_cast<int>(c.state);
    EXPECT_EQ(GlobeDialSphere::markerColour(c.state), c.marker) << "dark " << static_cast<int>(c.state);
    EXPECT_EQ(GlobeDialSphere::shadowColour(c.state), c.shadow) << "dark " << static_cast<int>(c.state);
  }
  // The palette calls in the next table run as it is filled, so the switch has to come before it
  // and not just before the loop.
  ThemeGuard::use(AppTheme::Choice::light);
  const struct {
    HeroState state;
    QColor dot, marker, shadow;
  } light[] = {
      {HeroState::connected, at(Palette::accent(), 0.8), Palette::accent(), at(Palette::accent(), 0.24)},
      {HeroState::connecting, at(Palette::accent(), 0.45), Palette::accent(), at(Palette::shadow(), 0.06)},
      {HeroState::disconnecting, at(Palette::ink(), 0.3), at(Palette::ink(), 0.55),
       at(Palette::shadow(), 0.06)},
      {HeroState::disconnected, at(Palette::ink(), 0.3), at(Palette::ink(), 0.55),
       at(Palette::shadow(), 0.06)},
      {HeroState::failed, at(Palette::ink(), 0.3), Palette::coral(), at(Palette::shadow(), 0.06)},
  };
  for (const auto& c : light) {
    EXPECT_EQ(GlobeDialSphere::dotColour(c.state), c.dot) << "light " << static_cast<int>(c.state);
    EXPECT_EQ(GlobeDialSphere::markerColour(c.state), c.marker) << "light " << static_cast<int>(c.state);
    EXPECT_EQ(GlobeDialSphere::shadowColour(c.state), c.shadow) << "light " << static_cast<int>(c.state);
  }
}

// Five states fold into four modes: connecting and disconnecting share spinning.
TEST(GlobeDialSphere, ModesByState) {
  EXPECT_EQ(GlobeDialSphere::modeOf(HeroState::disconnected), GlobeMode::idle);
  EXPECT_EQ(GlobeDialSphere::modeOf(HeroState::connecting), GlobeMode::spinning);
  EXPECT_EQ(GlobeDialSphere::modeOf(HeroState::disconnecting), GlobeMode::spinning);
  EXPECT_EQ(GlobeDialSphere::modeOf(HeroState::connected), GlobeMode::protected_);
  EXPECT_EQ(GlobeDialSphere::modeOf(HeroState::failed), GlobeMode::failed);
}

}  // namespace
