/*
 * Checks a tile's hover veil, selection colour, cursor and mouse handlers. Hover is started and
 * ended by events sent directly to the tile, and the manual clock then carries the fade to a
 * chosen point before the background is read. The background depends on selection, hover and theme
 * together, so the tests vary one of these while holding the others. Content inside the tile
 * learns of the hover through a signal.
 */
#include "ui/desktop/kit/hover_tile.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QTest>

#include "tests/support/manual_clock.h"
#include "tests/ui/theme_guard.h"
#include "ui/palette.h"

namespace {

using namespace std::chrono_literals;
using zelmor::AppTheme;
using zelmor::HoverTile;
using zelmor::Palette;
using zelmor::testing::ThemeGuard;

HoverTile::Options tapping() {
  HoverTile::Options options;
  options.onTap = [] {};
  return options;
}

// Without a colour of its own, a selected tile falls back to the accent tint.
HoverTile::Options selectedIn(std::optional<QColor> colour) {
  HoverTile::Options options;
  options.selected = true;
  options.selectedColor = colour;
  return options;
}

class HoverTileTest : public ::testing::Test {
protected:
  // Sends the event by hand, so hovering works on tiles that were never shown and does not depend
  // on the real pointer.
  void enter(QWidget* widget) {
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(widget, &event);
  }
  void leave(QWidget* widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
  }
  ThemeGuard guard;
  zelmor::testing::ManualClock clock;
};

TEST_F(HoverTileTest, TheHandOnlyWithATapActionAndTheVeilEitherWay) {
  for (const AppTheme::Choice choice : {AppTheme::Choice::light, AppTheme::Choice::dark}) {
    ThemeGuard::use(choice);
    HoverTile withTap(tapping());
    HoverTile inert(HoverTile::Options{});
    EXPECT_EQ(withTap.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(inert.cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(inert.background().alpha(), 0);
    // The tile without an action is the one hovered: the veil must not depend on onTap, although
    // the cursor does.
    enter(&inert);
    clock.advance(120ms);
    const QColor veil = inert.background();
    if (Palette::dark()) {
      // rgb() drops the alpha, so the veil's hue and its strength are compared separately.
      EXPECT_EQ(veil.rgb(), QColor(0xFF, 0xFF, 0xFF).rgb());
      EXPECT_NEAR(veil.alphaF(), 0.07, 0.005);
    } else {
      EXPECT_EQ(veil.rgb(), Palette::ink().rgb());
      EXPECT_NEAR(veil.alphaF(), 0.05, 0.005);
    }
  }
}

TEST_F(HoverTileTest, TheVeilFadesInOver120ms) {
  HoverTile tile(HoverTile::Options{});
  enter(&tile);
  clock.advance(60ms);
  // Half of the 120 ms fade gives half of the light theme's 0.05.
  EXPECT_NEAR(tile.background().alphaF(), 0.025, 0.005);
  clock.advance(60ms);
  EXPECT_NEAR(tile.background().alphaF(), 0.05, 0.005);
  leave(&tile);
  clock.advance(120ms);
  EXPECT_EQ(tile.background().alpha(), 0);
}

TEST_F(HoverTileTest, ASelectedTileKeepsItsColourUnderThePointer) {
  const QColor chosen(0x12, 0x34, 0x56);
  HoverTile own(selectedIn(chosen));
  HoverTile plain(selectedIn(std::nullopt));
  for (HoverTile* tile : {&own, &plain}) {
    enter(tile);
    // Longer than the 120 ms fade, so a veil replacing the selected colour would be complete by
    // now.
    clock.advance(200ms);
    EXPECT_TRUE(tile->isHovered());
  }
  EXPECT_EQ(own.background(), chosen);
  EXPECT_EQ(plain.background(), Palette::accentTint());
}

TEST_F(HoverTileTest, TellsItsContentTheHoverAndRunsItsHandlersOverTheWholeRectangle) {
  int taps = 0;
  int doubleTaps = 0;
  QPoint secondary;
  QWidget window;
  HoverTile::Options options;
  options.onTap = [&] { ++taps; };
  options.onDoubleTap = [&] { ++doubleTaps; };
  options.onSecondaryTapDown = [&](QPoint at) { secondary = at; };
  options.padding = QMargins(8, 8, 8, 8);
  auto* tile = new HoverTile(options, &window);
  auto* extra = new QLabel(QStringLiteral("more"));
  // A child hidden explicitly stays hidden when its window is shown, so the label can appear only
  // through the hover signal.
  extra->setVisible(false);
  tile->setContent(extra);
  QObject::connect(tile, &HoverTile::hoveredChanged, extra, &QWidget::setVisible);
  tile->resize(200, 40);
  // isVisible() is true only if the ancestors are visible too, so the window must be shown before
  // the label is checked.
  window.show();
  enter(tile);
  EXPECT_TRUE(extra->isVisible());
  leave(tile);
  EXPECT_FALSE(extra->isVisible());
  // A corner in the padding, where nothing is drawn.
  QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(taps, 1);
  // y = 35 is in the bottom padding, which starts at 32 in a tile 40 high.
  QTest::mouseDClick(tile, Qt::LeftButton, {}, QPoint(190, 35));
  EXPECT_EQ(doubleTaps, 1);
  // A press without a release is enough, and the handler receives the position in the tile's own
  // coordinates.
  QTest::mousePress(tile, Qt::RightButton, {}, QPoint(30, 20));
  EXPECT_EQ(secondary, QPoint(30, 20));
}

}  // namespace
