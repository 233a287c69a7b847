/*
 * Checks the two pure translations of X11HotKeyGrab, from usage to keysym and from modifiers to an
 * X modifier mask, and then a grab that has to fail. The last test counts on running where no X11
 * is available.
 */
#include "ui/desktop/system/x11_hot_key_grab.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <QStringList>

#include "tests/ui/desktop/system/debug_lines.h"

namespace {

using zelmor::HotKey;
using zelmor::X11HotKeyGrab;

// Letters keep one offset, but digits do not: 0 follows 9 among the usages and precedes 1 among
// the keysyms, so it needs a case of its own. A usage outside letters and digits gives no keysym.
TEST(X11HotKeyGrabTest, UsagesMapToTheLetterAndDigitKeysyms) {
  EXPECT_EQ(X11HotKeyGrab::keysymOf(0x00070004), 0x61u);          // a
  EXPECT_EQ(X11HotKeyGrab::keysymOf(0x0007001D), 0x7Au);          // z
  EXPECT_EQ(X11HotKeyGrab::keysymOf(0x0007001E), 0x31u);          // 1
  EXPECT_EQ(X11HotKeyGrab::keysymOf(0x00070026), 0x39u);          // 9
  EXPECT_EQ(X11HotKeyGrab::keysymOf(0x00070027), 0x30u);          // 0
  EXPECT_FALSE(X11HotKeyGrab::keysymOf(0x0007003E).has_value());  // F5
}

TEST(X11HotKeyGrabTest, WinIsMod4AndAltIsMod1) {
  EXPECT_EQ(X11HotKeyGrab::modifierMaskOf(*HotKey::parse(QStringLiteral("win+0"))), XCB_MOD_MASK_4);
  // Compares the whole mask, so a stray extra bit fails as well as a missing one.
  EXPECT_EQ(X11HotKeyGrab::modifierMaskOf(*HotKey::parse(QStringLiteral("ctrl+alt+shift+z"))),
            XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT);
}

TEST(X11HotKeyGrabTest, WithoutX11TheKeyIsOffWithOneLogLine) {
  zelmor::testing::DebugLines debug;
  // Drops the lines logged so far, so that the count below covers the failed grab alone.
  debug.lines().clear();
  X11HotKeyGrab grab;
  bool pressed = false;
  EXPECT_FALSE(grab.grab(*HotKey::parse(QStringLiteral("ctrl+alt+z")), [&] { pressed = true; }));
  EXPECT_FALSE(grab.isGrabbed());
  const QStringList lines = debug.lines().filter(QStringLiteral("[HotKey]"));
  EXPECT_EQ(lines.size(), 1) << debug.lines().join(u'\n').toStdString();
  EXPECT_FALSE(pressed);
}

}  // namespace
