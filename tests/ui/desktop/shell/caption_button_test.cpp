/*
 * Checks the colours, the click and the sizes of the window's caption buttons, with the colours
 * tried in both the light and the dark theme. Hovering is played by enter and leave events sent
 * straight to the widget, so no pointer moves and the buttons needn't be on screen. The last test
 * compares the button row with and without its maximise button.
 */
#include "ui/desktop/shell/caption_button.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QTest>

#include "tests/ui/theme_guard.h"
#include "ui/desktop/shell/window_buttons.h"
#include "ui/palette.h"

namespace zelmor::testing {
namespace {

// sendEvent delivers before it returns and doesn't take the event over, so the event can live on
// the stack and the new colours can be read right after the call.
void hover(QWidget* widget, bool in) {
  if (in) {
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(widget, &event);
  } else {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &event);
  }
}

class CaptionButtonTest : public ::testing::Test {
protected:
  ThemeGuard _guard;
};

TEST_F(CaptionButtonTest, HoveredTheCloseButtonTurnsRedWithAWhiteIconAndOthersGetAFaintVeil) {
  for (const AppTheme::Choice choice : {AppTheme::Choice::light, AppTheme::Choice::dark}) {
    // The theme is set before the buttons are built, and the expected ink is read again in each
    // round, so both follow the same theme.
    ThemeGuard::use(choice);
    CaptionButton close(QStringLiteral("close"), {}, true, 16);
    CaptionButton minimise(QStringLiteral("remove"), {}, false, 16);
    EXPECT_EQ(close.size(), CaptionButton::buttonSize);
    for (CaptionButton* button : {&close, &minimise}) {
      EXPECT_EQ(button->background().alpha(), 0);
      EXPECT_EQ(button->iconColor(), Palette::ink());
    }
    hover(&close, true);
    hover(&minimise, true);
    EXPECT_EQ(close.background(), QColor::fromRgba(CaptionButton::dangerRed));
    EXPECT_EQ(close.iconColor(), QColor(Qt::white));
    // The veil is the theme's own ink at 6% opacity, about 15 of 255.
    QColor veil = Palette::ink();
    veil.setAlphaF(0.06f);
    EXPECT_EQ(minimise.background(), veil);
    EXPECT_EQ(minimise.iconColor(), Palette::ink());
    hover(&close, false);
    EXPECT_EQ(close.background().alpha(), 0);
  }
}

TEST_F(CaptionButtonTest, ATapRunsTheAction) {
  int taps = 0;
  CaptionButton button(
      QStringLiteral("remove"), [&taps] { ++taps; }, false, 16);
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
}

TEST_F(CaptionButtonTest, TheWizardsButtonsLeaveTheMaximiseButtonOut) {
  WindowButtons app(true);
  WindowButtons wizard(false);
  ASSERT_NE(app.maximizeButton(), nullptr);
  EXPECT_EQ(app.maximizeButton()->iconSize(), 14);
  EXPECT_EQ(wizard.maximizeButton(), nullptr);
  EXPECT_TRUE(wizard.closeButton()->isDanger());
  EXPECT_FALSE(wizard.minimizeButton()->isDanger());
  // The widths are exact multiples of one button, so any spacing or margin in the row would fail
  // here.
  EXPECT_EQ(wizard.sizeHint().width(), 2 * CaptionButton::buttonSize.width());
  EXPECT_EQ(app.sizeHint().width(), 3 * CaptionButton::buttonSize.width());
}

}  // namespace
}  // namespace zelmor::testing
