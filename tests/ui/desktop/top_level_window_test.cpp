/*
 * Shows a TopLevelWindow and checks that it is visible, top-level and correctly titled.
 */
#include <gtest/gtest.h>

#include "ui/desktop/top_level_window.h"

namespace {

TEST(TopLevelWindow, ShowsWithTheProductName) {
  zelmor::TopLevelWindow window;
  window.show();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Zelmor VPN"));
  EXPECT_TRUE(window.isWindow());
}

}  // namespace
