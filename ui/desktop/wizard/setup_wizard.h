#pragma once

#include <qcoro/qcorotask.h>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/runtime/clock.h"
#include "core/runtime/timer.h"
#include "core/vpn_goal.h"
#include "ui/desktop/wizard/wizard_step.h"

class QHBoxLayout;
class QShortcut;
class QVBoxLayout;

namespace zelmor {

class DButton;
class StepFade;
class StyledText;
class TextButton;
class WizardSidebar;

// The desktop's first-run view, shown in the window's wizard form: five steps (consent, the
// unprotected connection, a goal, the permission the system will ask for, the launch settings)
// in a sidebar and a content pane with a footer. It records the consent through `onConsent` and
// the goal in the funnel, and hands the end of onboarding to `onDone`; the root then replaces it.
//
// It runs by keyboard: it takes the focus when first shown; Enter (either key) continues
// wherever the focus is, Escape goes back, Ctrl+Q quits, the arrows move the goal on the goal
// step, and Tab reaches the consent's cards, which Space ticks. Its working state is not stored:
// the start step depends on "privacyAnswered" alone.
class SetupWizard : public QWidget {
  Q_OBJECT

public:
  static constexpr Clock::Duration installWait{1200};
  static constexpr int contentInset = 36;
  static constexpr int topRowHeight = 40;

  using DoneCallback = std::function<QCoro::Task<>(bool connect)>;

  SetupWizard(std::function<void()> onConsent, DoneCallback onDone, QWidget* parent = nullptr);

  WizardStep step() const { return _step; }
  bool dataConsent() const { return _dataConsent; }
  bool termsAccepted() const { return _termsAccepted; }
  std::optional<VpnGoal> goal() const { return _goal; }
  bool installing() const { return _installing; }
  bool installed() const { return _installed; }

  bool canContinue() const;
  // The primary button's label for the state.
  QString primaryLabel() const;

  // Continue: the primary button, Enter and keypad Enter.
  QCoro::Task<> next();
  // Back: the Back button and Escape; nothing on the first two steps.
  void back();
  // The goal step's arrows: the selection moves by `by` within the six goals (the first goal
  // when there is none).
  void moveGoal(int by);
  void pickGoal(VpnGoal goal);
  void toggleData();
  void toggleTerms();

  WizardSidebar* sidebar() const { return _sidebar; }
  // The current step's view (ConsentStep, ConnectionStep, GoalStep, PermissionStep, DoneStep).
  QWidget* stepView() const { return _stepView; }
  StepFade* stepHost() const { return _stepHost; }
  DButton* primaryButton() const { return _primary; }
  // None on the steps without Back.
  DButton* backButton() const { return _back; }
  // The done step's close action; none elsewhere.
  TextButton* closeWindowButton() const { return _closeWindow; }
  StyledText* counter() const { return _counter; }
  // Where the window's caption buttons go, at the end of the top row.
  QHBoxLayout* topRow() const { return _topRow; }

protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void _build();
  void _go(WizardStep step);
  void _showStep(bool fade);
  QWidget* _makeStep();
  void _refreshFooter();
  void _orderTabs();
  QList<QWidget*> _stepFocusables() const;
  // Moves the focus to the wizard when it lies in `going`, which is about to be replaced.
  void _keepFocusFrom(QWidget* going);
  void _addShortcut(const QKeySequence& keys, std::function<void()> action, bool goalOnly = false);
  void _installDriver();
  void _installEnded();
  QCoro::Task<> _finishAndClose();
  bool _stillShown() const;

  std::function<void()> _onConsent;
  DoneCallback _onDone;

  WizardStep _step;
  bool _dataConsent = false;
  bool _termsAccepted = false;
  std::optional<VpnGoal> _goal;
  bool _installing = false;
  bool _installed = false;
  bool _focusTaken = false;

  QHBoxLayout* _row = nullptr;
  WizardSidebar* _sidebar = nullptr;
  QWidget* _pane = nullptr;
  QVBoxLayout* _paneColumn = nullptr;
  QHBoxLayout* _topRow = nullptr;
  QVBoxLayout* _stepArea = nullptr;
  StepFade* _stepHost = nullptr;
  QWidget* _stepView = nullptr;
  QWidget* _footer = nullptr;
  QHBoxLayout* _footerRow = nullptr;
  DButton* _back = nullptr;
  DButton* _primary = nullptr;
  TextButton* _closeWindow = nullptr;
  StyledText* _counter = nullptr;
  QList<QShortcut*> _goalKeys;
  // The permission step's wait: it goes with the wizard, so its end never reaches a wizard that
  // is gone.
  Timer _installWait{[this] { _installEnded(); }};
};

}  // namespace zelmor
