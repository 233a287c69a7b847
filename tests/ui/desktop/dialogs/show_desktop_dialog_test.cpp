/*
 * Opens dialogs with showDesktopDialog over a plain window and checks their result, focus, size
 * and keys. The task ends as soon as the dialog closes, with a value through closeDesktopDialog or
 * with none through Escape, while the layer lives on for a fade of 180 ms. Time comes from a
 * manual clock, so fades move only when a test advances it, and the layer's deletion also needs
 * the deferred deletes to be delivered.
 */
#include "ui/desktop/dialogs/show_desktop_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

#include "tests/support/manual_clock.h"
#include "tests/support/task_probe.h"
#include "tests/ui/test_window.h"
#include "tests/ui/theme_guard.h"
#include "ui/desktop/dialogs/desktop_overlay.h"
#include "ui/desktop/dialogs/dialog_panel.h"
#include "ui/fonts.h"

namespace zelmor::testing {
namespace {

using namespace std::chrono_literals;

// A window with a focused field and two of the shell's shortcuts, counted.
class ShowDesktopDialogTest : public ::testing::Test {
protected:
  // The window must be active and the field focused before a test begins: key presses go to the
  // focused widget, and the window's shortcuts fire only in the active window.
  void SetUp() override {
    Fonts::install();
    field = new QLineEdit(&window);
    window.add(field);
    window.add(new QWidget(&window));
    for (const char* keys : {"Ctrl+2", "Ctrl+K"}) {
      auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(keys)), &window);
      QObject::connect(shortcut, &QShortcut::activated, [this] { ++shortcuts; });
    }
    window.resize(1200, 780);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);
  }

  // Content of three stops: two buttons and a field.
  QWidget* content(int minimumHeight = 0) {
    // Made without a parent; showDesktopDialog puts it into the overlay's tree.
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    for (const char* name : {"first", "second"}) {
      auto* button = new QPushButton(QString::fromLatin1(name), view);
      button->setObjectName(QString::fromLatin1(name));
      layout->addWidget(button);
    }
    auto* inner = new QLineEdit(view);
    inner->setObjectName(QStringLiteral("inner"));
    layout->addWidget(inner);
    // Zero keeps the natural height of the layout; a large value forces the card against its
    // height limit.
    if (minimumHeight) view->setMinimumHeight(minimumHeight);
    return view;
  }

  // Finds a layer that is still fading out as well, so a test with two layers has to choose
  // between them itself.
  DesktopOverlay* overlay() const { return window.findChild<DesktopOverlay*>(); }
  // Every dialog a test opens is closed before it ends: a probe of the test must not outlive it.
  QString focused() const {
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
  }
  void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
  }

  // Guard and clock are declared before the window, so they are built first and destroyed after
  // the window and any overlay left in it.
  ThemeGuard guard;
  ManualClock clock;
  TestWindow window;
  QLineEdit* field = nullptr;
  int shortcuts = 0;
};

TEST_F(ShowDesktopDialogTest, TheValueComesBackOnceClosedAndTheLayerGoesAfterItsFade) {
  QWidget* view = content();
  TaskProbe<std::optional<int>> shown(showDesktopDialog<int>(&window, view, 420));
  ASSERT_NE(overlay(), nullptr);
  clock.advance(90ms);
  // Half of the 180 ms fade has passed, and 90 / 180 is 0.5.
  EXPECT_NEAR(overlay()->progress(), 0.5, 1e-9);
  clock.advance(90ms);
  EXPECT_DOUBLE_EQ(overlay()->progress(), 1.0);
  EXPECT_FALSE(shown.done());

  // The dialog is found from any widget inside its content, here one of the buttons.
  closeDesktopDialog(view->findChild<QPushButton*>(QStringLiteral("first")), 42);
  ASSERT_TRUE(shown.done());
  EXPECT_EQ(shown.value()->value_or(0), 42);
  // A second close of the same dialog changes nothing.
  closeDesktopDialog(view, 7);
  EXPECT_EQ(shown.value()->value_or(0), 42);
  // Focus goes back to the field when the dialog closes, not when its fade ends.
  EXPECT_EQ(QApplication::focusWidget(), field);
  // Gone at the first frame after its fade.
  clock.advance(180ms + 16ms);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(overlay(), nullptr);
}

TEST_F(ShowDesktopDialogTest, EscClosesWithoutAValueAndAClickOnTheDimDoesNothing) {
  TaskProbe<std::optional<int>> shown(showDesktopDialog<int>(&window, content(), 420));
  clock.advance(180ms);
  const QRect card = overlay()->cardGeometry();
  // One point near the window's corner and one 5 pixels left of the card, so both hit the dim and
  // not the card.
  QTest::mouseClick(overlay(), Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseClick(overlay(), Qt::LeftButton, {}, QPoint(card.left() - 5, card.center().y()));
  EXPECT_FALSE(shown.done());
  EXPECT_FALSE(overlay()->isClosing());

  press(Qt::Key_Escape);
  ASSERT_TRUE(shown.done());
  EXPECT_FALSE(shown.value()->has_value());
  EXPECT_EQ(QApplication::focusWidget(), field);
}

TEST_F(ShowDesktopDialogTest, TabAndShiftTabCycleInsideThePanel) {
  TaskProbe<std::optional<int>> shown(showDesktopDialog<int>(&window, content(), 420));
  EXPECT_EQ(focused(), QStringLiteral("first"));
  QStringList seen;
  // Three stops and four presses: starting on the first button, the third press wraps around to it
  // and the fourth reaches the second again.
  for (int i = 0; i < 4; ++i) {
    press(Qt::Key_Tab);
    seen << focused();
  }
  EXPECT_EQ(seen, (QStringList{QStringLiteral("second"), QStringLiteral("inner"), QStringLiteral("first"),
                               QStringLiteral("second")}));
  // Two steps back from the second button pass the first and wrap around to the field.
  press(Qt::Key_Backtab, Qt::ShiftModifier);
  press(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(focused(), QStringLiteral("inner"));
  // Focus put outside while it is open comes back in.
  field->setFocus();
  EXPECT_TRUE(overlay()->isAncestorOf(QApplication::focusWidget()));
  press(Qt::Key_Escape);
}

TEST_F(ShowDesktopDialogTest, TheCardIsExactlyItsWidthCentredAndCappedAtTheWindowHeightLess80) {
  TaskProbe<std::optional<int>> tall(showDesktopDialog<int>(&window, content(2000), 460));
  clock.advance(180ms);
  QRect card = overlay()->cardGeometry();
  EXPECT_EQ(card.width(), 460);
  // The content asks for 2000, so the cap applies: 780 - 80 = 700, which leaves 40 above and below
  // the card.
  EXPECT_EQ(card.height(), 780 - 80);
  EXPECT_EQ(card.center().x(), QRect(0, 0, 1200, 780).center().x());
  EXPECT_EQ(card.top(), 40);

  window.resize(1000, 640);
  // Delivers the posted events so that the card has its new geometry before it is read.
  QCoreApplication::sendPostedEvents();
  card = overlay()->cardGeometry();
  EXPECT_EQ(card.width(), 460);
  EXPECT_EQ(card.height(), 640 - 80);
  press(Qt::Key_Escape);

  TaskProbe<std::optional<int>> small(showDesktopDialog<int>(&window, content(), 380));
  // The tall dialog's layer is still fading, since the clock has not moved since Escape, so the
  // newest layer is the last one.
  card = window.findChildren<DesktopOverlay*>().last()->cardGeometry();
  EXPECT_EQ(card.width(), 380);
  EXPECT_LT(card.height(), 300);
  EXPECT_EQ(card.center().y(), QRect(0, 0, 1000, 640).center().y());
  press(Qt::Key_Escape);
}

TEST_F(ShowDesktopDialogTest, TheWindowShortcutsDoNothingWhileItIsOpenAndWorkAgainAfter) {
  press(Qt::Key_2, Qt::ControlModifier);
  ASSERT_EQ(shortcuts, 1) << "the shortcuts work without a dialog";
  TaskProbe<std::optional<int>> shown(showDesktopDialog<int>(&window, content(), 420));
  press(Qt::Key_2, Qt::ControlModifier);
  press(Qt::Key_K, Qt::ControlModifier);
  // Moves the focus inside the panel, so that the second Ctrl+K is sent from a different widget.
  press(Qt::Key_Tab);
  press(Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(shortcuts, 1);
  EXPECT_FALSE(shown.done());
  press(Qt::Key_Escape);
  press(Qt::Key_K, Qt::ControlModifier);
  // The shortcut works right after Escape, while the layer is still in its fade: one activation
  // from before the dialog and one now.
  EXPECT_EQ(shortcuts, 2);
}

TEST_F(ShowDesktopDialogTest, AValueOfAnotherTypeAndAWindowThatGoesBothGiveNone) {
  QWidget* view = content();
  TaskProbe<std::optional<bool>> shown(showDesktopDialog<bool>(&window, view, 420));
  // A point does not turn into a bool. The dialog closes all the same, and the result is empty.
  closeDesktopDialog(view, QVariant::fromValue(QPoint(1, 2)));
  ASSERT_TRUE(shown.done());
  EXPECT_FALSE(shown.value()->has_value());

  // Allocated on the heap so that it can be deleted while its dialog is open.
  auto* other = new TestWindow;
  other->resize(800, 600);
  other->show();
  TaskProbe<std::optional<bool>> orphan(showDesktopDialog<bool>(other, content(), 420));
  delete other;
  // The loss of the window ends the task with no value, so whoever awaits it is not left waiting.
  ASSERT_TRUE(orphan.done());
  EXPECT_FALSE(orphan.value()->has_value());
}

}  // namespace
}  // namespace zelmor::testing
