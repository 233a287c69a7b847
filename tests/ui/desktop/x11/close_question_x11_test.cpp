// The close question of the whole app on the X display: Alt+F4 is the window manager's close,
// and the question it opens is asked only until an answer was remembered.
#include <QApplication>

#include "core/desktop_settings.h"
#include "tests/ui/desktop/x11/desktop_end_to_end_fixture.h"
#include "ui/desktop/dialogs/close_choice.h"

namespace zelmor::testing {
namespace {

using namespace std::chrono_literals;

class CloseQuestionX11 : public DesktopEndToEnd {
protected:
  // The question open in the window, once it holds the keyboard.
  CloseChoice* openQuestion() {
    CloseChoice* found = nullptr;
    runUntil(
        [&] {
          for (CloseChoice* choice : _app->window()->findChildren<CloseChoice*>())
            if (choice->isVisible() && choice->isAncestorOf(QApplication::focusWidget())) found = choice;
          return found != nullptr;
        },
        20s);
    return found;
  }
};

TEST_F(CloseQuestionX11, AltF4AsksUntilTheAnswerIsRememberedAndThenAsksNothing) {
  prefer(R"({"isOnboardingPassed":true,"privacyAnswered":true,"analyticsConsent":false,)"
         R"("desktop.connectOnLaunch":false})");
  start();
  ASSERT_TRUE(active());
  DesktopWindow& desktop = DesktopWindow::instance();
  int questions = 0;
  desktop.onCloseAsk = [&questions, ask = desktop.onCloseAsk] {
    ++questions;
    return ask();
  };

  ASSERT_TRUE(type(QStringLiteral("alt+F4")));
  CloseChoice* question = openQuestion();
  ASSERT_NE(question, nullptr) << "Alt+F4 opens the close question, focused";
  EXPECT_TRUE(question->remember());
  EXPECT_TRUE(_x.viewable(_id));
  EXPECT_FALSE(DesktopSettings::closeAsked());

  // Enter keeps the app in the tray and, with "remember" ticked, stores that answer.
  ASSERT_TRUE(type(QStringLiteral("Return")));
  ASSERT_TRUE(runUntil([&] { return !_x.viewable(_id); }, 20s));
  EXPECT_NE(_x.wmState(_id), 3u) << "hidden, not minimised";
  EXPECT_TRUE(DesktopSettings::closeAsked());
  EXPECT_TRUE(DesktopSettings::closeToTray());
  EXPECT_EQ(questions, 1);

  desktop.showApp();
  ASSERT_TRUE(active());
  ASSERT_TRUE(type(QStringLiteral("alt+F4")));
  ASSERT_TRUE(runUntil([&] { return !_x.viewable(_id); }, 20s)) << "the remembered answer: to the tray";
  EXPECT_EQ(questions, 1) << "nothing asked the second time";
}

}  // namespace
}  // namespace zelmor::testing
