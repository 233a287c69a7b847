#include "ui/desktop/wizard/setup_wizard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

#include "core/config/region.h"
#include "core/funnel.h"
#include "core/runtime/tasks.h"
#include "l10n/l10n.h"
#include "ui/desktop/kit/d_button.h"
#include "ui/desktop/kit/d_switch.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/desktop/shell/window_buttons.h"
#include "ui/desktop/system/desktop_window.h"
#include "ui/desktop/wizard/check_card.h"
#include "ui/desktop/wizard/connection_step.h"
#include "ui/desktop/wizard/consent_step.h"
#include "ui/desktop/wizard/done_step.h"
#include "ui/desktop/wizard/drag_to_move_area_box.h"
#include "ui/desktop/wizard/goal_step.h"
#include "ui/desktop/wizard/permission_step.h"
#include "ui/desktop/wizard/step_fade.h"
#include "ui/desktop/wizard/wizard_sidebar.h"
#include "ui/palette.h"
#include "ui/widgets/text_button.h"

namespace zelmor {

namespace {

constexpr int goalCount = static_cast<int>(vpn_goal::all.size());

// Takes a view out of its layout at once and lets it go once the event that is running ends, so
// a button may replace the row it sits in from its own click.
void retire(QWidget* view) {
  if (!view) return;
  if (QWidget* parent = view->parentWidget(); parent && parent->layout())
    parent->layout()->removeWidget(view);
  view->hide();
  view->deleteLater();
}

// Shows a view just laid into a shown parent now rather than on the next pass of the event loop,
// so the keyboard reaches it at once: Tab skips what is not shown yet.
void reveal(QWidget* view) {
  if (view->parentWidget() && view->parentWidget()->isVisible()) view->show();
}

}  // namespace

SetupWizard::SetupWizard(std::function<void()> onConsent, DoneCallback onDone, QWidget* parent)
    : QWidget(parent),
      _onConsent(std::move(onConsent)),
      _onDone(std::move(onDone)),
      _step(Funnel::consented() ? WizardStep::connection : WizardStep::consent),
      _goal(Funnel::goal()) {
  setObjectName(QStringLiteral("setupWizard"));
  setFocusPolicy(Qt::StrongFocus);
  _row = new QHBoxLayout(this);
  _row->setContentsMargins(0, 0, 0, 0);
  _row->setSpacing(0);

  const auto go = [this] { spawn(next()); };
  _addShortcut(QKeySequence(Qt::Key_Return), go);
  // Keypad Enter: the shortcut map also tries a keypad key without its keypad modifier.
  _addShortcut(QKeySequence(Qt::Key_Enter), go);
  _addShortcut(QKeySequence(Qt::Key_Escape), [this] { back(); });
  _addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), [] { spawn(DesktopWindow::instance().quit()); });
  _addShortcut(
      QKeySequence(Qt::Key_Right), [this] { moveGoal(1); }, true);
  _addShortcut(
      QKeySequence(Qt::Key_Left), [this] { moveGoal(-1); }, true);
  _addShortcut(
      QKeySequence(Qt::Key_Down), [this] { moveGoal(3); }, true);
  _addShortcut(
      QKeySequence(Qt::Key_Up), [this] { moveGoal(-3); }, true);
  _build();
}

void SetupWizard::_addShortcut(const QKeySequence& keys, std::function<void()> action, bool goalOnly) {
  auto* shortcut = new QShortcut(keys, this);
  shortcut->setContext(Qt::WidgetWithChildrenShortcut);
  // One step per press: a held Enter must not run through the steps. The arrows repeat.
  shortcut->setAutoRepeat(goalOnly);
  connect(shortcut, &QShortcut::activated, this, std::move(action));
  if (goalOnly) _goalKeys.append(shortcut);
}

bool SetupWizard::canContinue() const {
  switch (_step) {
    case WizardStep::consent:
      return _dataConsent && _termsAccepted;
    case WizardStep::goal:
      return _goal.has_value();
    case WizardStep::permission:
      return !_installing;
    case WizardStep::connection:
    case WizardStep::done:
      break;
  }
  return true;
}

QString SetupWizard::primaryLabel() const {
  switch (_step) {
    case WizardStep::connection:
      return L10n::desktopWizardProtect();
    case WizardStep::permission:
      return _installed ? L10n::consentCta() : L10n::desktopWizardInstallDriver();
    case WizardStep::done:
      return L10n::desktopWizardConnectNow();
    case WizardStep::consent:
    case WizardStep::goal:
      break;
  }
  return L10n::consentCta();
}

QCoro::Task<> SetupWizard::next() {
  if (!canContinue()) co_return;
  switch (_step) {
    case WizardStep::consent:
      if (_onConsent) _onConsent();
      _go(WizardStep::connection);
      break;
    case WizardStep::connection:
      _go(WizardStep::goal);
      break;
    case WizardStep::goal:
      Funnel::setGoal(_goal);
      _go(WizardStep::permission);
      break;
    case WizardStep::permission:
      if (_installed) {
        _go(WizardStep::done);
      } else {
        _installDriver();
      }
      break;
    case WizardStep::done: {
      // The root replaces the wizard while this runs: nothing of it is touched afterwards.
      const DoneCallback done = _onDone;
      if (done) co_await done(true);
      break;
    }
  }
}

void SetupWizard::back() {
  const int position = wizard_step::position(_step);
  // The connection step never leads back to the consent, also when the wizard started there.
  if (position <= 2) return;
  _go(wizard_step::at(position - 1));
}

void SetupWizard::moveGoal(int by) {
  if (_step != WizardStep::goal) return;
  if (!_goal) {
    pickGoal(vpn_goal::all.front());
    return;
  }
  const auto at = std::find(vpn_goal::all.begin(), vpn_goal::all.end(), *_goal);
  const int index = std::clamp(static_cast<int>(at - vpn_goal::all.begin()) + by, 0, goalCount - 1);
  pickGoal(vpn_goal::all[static_cast<std::size_t>(index)]);
}

void SetupWizard::pickGoal(VpnGoal goal) {
  _goal = goal;
  if (auto* view = qobject_cast<GoalStep*>(_stepView)) view->setSelected(goal);
  _refreshFooter();
}

void SetupWizard::toggleData() {
  _dataConsent = !_dataConsent;
  if (auto* view = qobject_cast<ConsentStep*>(_stepView)) view->dataCard()->setTicked(_dataConsent);
  _refreshFooter();
}

void SetupWizard::toggleTerms() {
  _termsAccepted = !_termsAccepted;
  if (auto* view = qobject_cast<ConsentStep*>(_stepView)) view->termsCard()->setTicked(_termsAccepted);
  _refreshFooter();
}

void SetupWizard::_installDriver() {
  _installing = true;
  if (auto* view = qobject_cast<PermissionStep*>(_stepView)) view->setInstalling(true);
  _refreshFooter();
  _installWait.start(installWait);
}

void SetupWizard::_installEnded() {
  // Back does not cancel the wait: the wizard moves to done from whatever step it shows.
  if (!_stillShown()) return;
  _installing = false;
  _installed = true;
  _go(WizardStep::done);
}

QCoro::Task<> SetupWizard::_finishAndClose() {
  // The end of onboarding replaces the wizard: what follows is the window's alone.
  const DoneCallback done = _onDone;
  if (done) co_await done(false);
  co_await DesktopWindow::instance().close();
}

bool SetupWizard::_stillShown() const {
  // The root hides the home view it lets go; a window hidden to the tray still shows the wizard.
  return !isHidden();
}

void SetupWizard::_go(WizardStep step) {
  if (step == _step) return;
  _step = step;
  _showStep(true);
}

void SetupWizard::_build() {
  // What had the focus gets it again in the new views, by name.
  QWidget* focused = window()->focusWidget();
  const bool focusInside = focused && (focused == this || isAncestorOf(focused));
  const QString focusName = focusInside && focused != this ? focused->objectName() : QString();
  if (focusInside) setFocus(Qt::OtherFocusReason);

  retire(_sidebar);
  retire(_pane);
  _stepHost = nullptr;
  _stepView = nullptr;
  _footer = nullptr;
  _back = nullptr;
  _primary = nullptr;
  _closeWindow = nullptr;
  _counter = nullptr;

  _sidebar = new WizardSidebar(_step, this);
  _row->addWidget(_sidebar);

  _pane = new QWidget(this);
  _pane->setObjectName(QStringLiteral("wizardPane"));
  _paneColumn = new QVBoxLayout(_pane);
  _paneColumn->setContentsMargins(0, 0, 0, 0);
  _paneColumn->setSpacing(0);
  _topRow = new QHBoxLayout;
  _topRow->setSpacing(0);
  auto* drag = new DragToMoveAreaBox(nullptr, _pane);
  drag->setObjectName(QStringLiteral("paneDragArea"));
  _topRow->addWidget(drag, 1);
  _topRow->addWidget(new WindowButtons(false, _pane), 0, Qt::AlignTop);
  _paneColumn->addLayout(_topRow);
  _stepArea = new QVBoxLayout;
  _stepArea->setContentsMargins(contentInset, 4, contentInset, 0);
  _paneColumn->addLayout(_stepArea, 1);
  _row->addWidget(_pane, 1);
  reveal(_sidebar);
  reveal(_pane);
  _showStep(false);

  if (!focusName.isEmpty()) {
    for (QWidget* candidate : findChildren<QWidget*>(focusName)) {
      if (candidate->isVisibleTo(this) && candidate->focusPolicy() != Qt::NoFocus) {
        candidate->setFocus(Qt::OtherFocusReason);
        break;
      }
    }
  }
}

void SetupWizard::_showStep(bool fade) {
  QImage previous;
  if (_stepHost) {
    if (fade && !_stepHost->size().isEmpty()) previous = _stepHost->grab().toImage();
    _keepFocusFrom(_stepHost);
    retire(_stepHost);
  }
  _stepView = _makeStep();
  _stepHost = new StepFade(_stepView, previous, _pane);
  _stepArea->addWidget(_stepHost);
  reveal(_stepHost);
  _sidebar->setStep(_step);
  for (QShortcut* key : std::as_const(_goalKeys))
    key->setEnabled(_step == WizardStep::goal);
  // A new step always gets a new footer.
  if (_footer) _footer->setProperty("shows", QString());
  _refreshFooter();
}

QWidget* SetupWizard::_makeStep() {
  switch (_step) {
    case WizardStep::consent:
      return new ConsentStep(
          _dataConsent, _termsAccepted, [this] { toggleData(); }, [this] { toggleTerms(); });
    case WizardStep::connection:
      return new ConnectionStep(Region::homeInfo());
    case WizardStep::goal:
      return new GoalStep(_goal, [this](VpnGoal goal) { pickGoal(goal); });
    case WizardStep::permission:
      return new PermissionStep(_installing);
    case WizardStep::done:
      break;
  }
  return new DoneStep;
}

void SetupWizard::_refreshFooter() {
  if (auto* view = qobject_cast<PermissionStep*>(_stepView)) view->setInstalling(_installing);
  // Only a footer that shows something else is made anew, so the focus stays on its buttons.
  const QString key =
      QStringLiteral("%1/%2/%3").arg(static_cast<int>(_step)).arg(canContinue()).arg(primaryLabel());
  if (_footer && _footer->property("shows").toString() == key) return;
  if (_footer) {
    _keepFocusFrom(_footer);
    retire(_footer);
  }
  _footer = new QWidget(_pane);
  _footer->setObjectName(QStringLiteral("wizardFooter"));
  _footer->setProperty("shows", key);
  _footerRow = new QHBoxLayout(_footer);
  _footerRow->setContentsMargins(contentInset, 12, contentInset, 22);
  _footerRow->setSpacing(14);
  _back = nullptr;
  _closeWindow = nullptr;
  if (_step == WizardStep::goal || _step == WizardStep::permission || _step == WizardStep::done) {
    DButton::Options back;
    back.label = L10n::desktopWizardBack();
    back.onTap = [this] { this->back(); };
    back.kind = DButtonKind::plain;
    back.height = 40;
    back.fontSize = 14;
    _back = new DButton(back, _footer);
    _back->setObjectName(QStringLiteral("backButton"));
    _footerRow->addWidget(_back);
  }
  QString count = L10n::desktopWizardStep(wizard_step::position(_step));
  if (_step == WizardStep::goal) count += QStringLiteral(" · ") + L10n::desktopWizardArrowsHint();
  _counter = new StyledText(
      count, [] { return DS::caption(); }, _footer);
  _counter->setObjectName(QStringLiteral("stepCounter"));
  _footerRow->addWidget(_counter, 1);
  if (_step == WizardStep::done) {
    _closeWindow = new TextButton(L10n::desktopWizardCloseWindow(), _footer);
    _closeWindow->setObjectName(QStringLiteral("closeWindowButton"));
    connect(_closeWindow, &QAbstractButton::clicked, this, [this] { spawn(_finishAndClose()); });
    _footerRow->addWidget(_closeWindow);
  }
  DButton::Options primary;
  primary.label = primaryLabel();
  if (canContinue()) primary.onTap = [this] { spawn(next()); };
  primary.shortcut = QStringLiteral("↵");
  primary.kind = DButtonKind::primary;
  primary.height = 42;
  primary.fontSize = 14;
  _primary = new DButton(primary, _footer);
  _primary->setObjectName(QStringLiteral("primaryButton"));
  _footerRow->addWidget(_primary);
  _paneColumn->addWidget(_footer);
  reveal(_footer);
  _orderTabs();
}

QList<QWidget*> SetupWizard::_stepFocusables() const {
  if (auto* view = qobject_cast<ConsentStep*>(_stepView)) return {view->dataCard(), view->termsCard()};
  if (auto* view = qobject_cast<DoneStep*>(_stepView)) return {view->startSwitch(), view->connectSwitch()};
  return {};
}

void SetupWizard::_orderTabs() {
  // From the wizard's own focus, Tab reaches the step's controls first, then the footer's.
  QList<QWidget*> chain{this};
  chain += _stepFocusables();
  for (QWidget* button :
       {static_cast<QWidget*>(_back), static_cast<QWidget*>(_closeWindow), static_cast<QWidget*>(_primary)})
    if (button) chain.append(button);
  for (qsizetype i = 0; i + 1 < chain.size(); ++i)
    QWidget::setTabOrder(chain[i], chain[i + 1]);
}

void SetupWizard::_keepFocusFrom(QWidget* going) {
  QWidget* focused = window()->focusWidget();
  if (focused && (focused == going || going->isAncestorOf(focused))) setFocus(Qt::OtherFocusReason);
}

void SetupWizard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (_focusTaken) return;
  // The keys work without a click.
  _focusTaken = true;
  setFocus(Qt::OtherFocusReason);
}

void SetupWizard::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A language or theme change: every view is made anew in the new texts and colours.
  if (event->type() == QEvent::LanguageChange) _build();
}

void SetupWizard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Palette::screen());
}

}  // namespace zelmor
