/*
 * Collects a support request and sends it as a ticket, showing the outcome beside the send button.
 * The choices (_reason, _diagnostics, _sending, _status) live in the page, while the widgets under
 * _body are disposable: a language change deletes them and _build() makes them again from those
 * members and the saved texts. Edits to the fields lead to _refreshSendRow(), which asks canSend()
 * and replaces the button. send() is a coroutine that locks the page through _sending while it
 * waits, then writes _status and refreshes the row.
 */
#include "ui/desktop/support_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include "core/desktop/tunnel_state.h"
#include "core/diagnostics/support_service.h"
#include "core/diagnostics/support_ticket.h"
#include "core/vpn/connection_controller.h"
#include "l10n/app_language.h"
#include "l10n/l10n.h"
#include "ui/desktop/desktop_scope.h"
#include "ui/desktop/desktop_services.h"
#include "ui/desktop/export_logs.h"
#include "ui/desktop/kit/d_button.h"
#include "ui/desktop/kit/d_card.h"
#include "ui/desktop/kit/d_switch.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/group_label.h"
#include "ui/desktop/kit/setting_row.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/desktop/kit/tint_icon.h"
#include "ui/desktop/kit/wrapped_text.h"
#include "ui/desktop/shell/page_header.h"
#include "ui/desktop/support/reason_tile.h"
#include "ui/desktop/support/support_field.h"
#include "ui/palette.h"
#include "ui/widgets/mascot.h"

namespace zelmor {

namespace {

constexpr int columnGap = 18;

QString reasonIcon(SupportReason reason) {
  switch (reason) {
    case SupportReason::wontConnect:
      return QStringLiteral("wifi_off");
    case SupportReason::slow:
      return QStringLiteral("speed");
    case SupportReason::siteBlocked:
      return QStringLiteral("public_off");
    case SupportReason::idea:
      return QStringLiteral("lightbulb");
    // The subscription reason has an icon but is not among reasons(), so the page shows no tile
    // for it.
    case SupportReason::subscription:
    case SupportReason::other:
      break;
  }
  return QStringLiteral("chat_bubble");
}

}  // namespace

// The order matters beyond the display: _tiles is filled in the same order, and _chooseReason()
// matches tiles to reasons by index.
const std::vector<SupportReason>& SupportPage::reasons() {
  static const std::vector<SupportReason> offered{SupportReason::wontConnect, SupportReason::slow,
                                                  SupportReason::siteBlocked, SupportReason::idea,
                                                  SupportReason::other};
  return offered;
}

SupportPage::SupportPage(QWidget* parent) : QWidget(parent), _ticketId(SupportService::newTicketId()) {
  _layout = new QVBoxLayout(this);
  _layout->setContentsMargins(0, 0, 0, 0);
  _layout->setSpacing(0);
  auto* header = new PageHeader([] { return L10n::supportTitle(); });
  header->setContentsMargins(24, 24, 24, 0);
  _layout->addWidget(header);
  // The header above is outside the body that _build() makes, so it survives a rebuild.
  _build({}, SupportService::savedEmail());

  // The main keyboard's Enter only: the keypad's sends a different key.
  auto* sendKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
  // The shortcut works while the focus is on the page or a widget inside it, not elsewhere in the
  // window.
  sendKey->setContext(Qt::WidgetWithChildrenShortcut);
  // The task is dropped on purpose of the signal: a QCoro task starts at once and runs on without
  // its handle.
  connect(sendKey, &QShortcut::activated, this, [this] { send(); });
}

void SupportPage::_build(const QString& message, const QString& email) {
  // On a rebuild these pointers refer to tiles deleted with the old body.
  _tiles.clear();
  _body = new QWidget;
  auto* columns = new QHBoxLayout(_body);
  columns->setContentsMargins(24, 16, 24, 24);
  columns->setSpacing(columnGap);
  columns->addWidget(_leftColumn(), 1);
  columns->addWidget(_rightColumn(), 1);
  _layout->addWidget(_body, 1);

  // The texts are filled in before the signals are connected; otherwise a rebuild would count as
  // typing and wipe _status.
  _message->setText(message);
  _email->setText(email);
  connect(_message, &SupportField::textChanged, this, [this] {
    // Editing the message drops the outcome of the last send. Editing the address leaves it in
    // place and just checks again whether sending is possible.
    _status.reset();
    _refreshSendRow();
  });
  connect(_email, &SupportField::textChanged, this, &SupportPage::_refreshSendRow);
  _refreshSendRow();
}

QWidget* SupportPage::_leftColumn() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* intro = new QWidget;
  auto* introRow = new QHBoxLayout(intro);
  introRow->setContentsMargins(0, 0, 0, 0);
  introRow->setSpacing(12);
  auto* mascot = new Mascot(MascotMood::happy, false);
  mascot->setFixedSize(34, 34);
  introRow->addWidget(mascot);
  introRow->addWidget(new WrappedText(L10n::supportSubtitle(), &DS::body, 4), 1);
  column->addWidget(new DCard(intro, QMargins(14, 12, 14, 12), &Palette::accentTint));

  column->addWidget(new GroupLabel(L10n::supportReasonTitle()));
  auto* grid = new QGridLayout;
  grid->setSpacing(8);
  for (std::size_t i = 0; i < reasons().size(); ++i) {
    const SupportReason reason = reasons()[i];
    auto* tile = new ReasonTile(reasonIcon(reason), supportReasonTitle(reason), reason == _reason,
                                [this, reason] { _chooseReason(reason); });
    _tiles.push_back(tile);
    // Two tiles to a row: index 3 lands in row 1, column 1, and index 4 in row 2, column 0.
    grid->addWidget(tile, static_cast<int>(i / 2), static_cast<int>(i % 2));
  }
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  column->addLayout(grid);
  // A layout of its own keeps the tip's place in the column while _refreshTip() removes and adds
  // the card. It has to exist before that call.
  _tipSlot = new QVBoxLayout;
  _tipSlot->setContentsMargins(0, 12, 0, 0);
  column->addLayout(_tipSlot);
  column->addStretch(1);
  _refreshTip();

  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  // The content follows the width of the viewport, so the texts wrap and just the height scrolls.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  scroll->setWidget(content);
  return scroll;
}

QWidget* SupportPage::_rightColumn() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new GroupLabel(L10n::supportMessageTitle()));
  _message = new SupportField(L10n::supportMessagePlaceholder(), SupportField::Lines::several);
  column->addWidget(_message, 1);
  column->addWidget(new GroupLabel(L10n::supportEmailTitle()));
  _email =
      new SupportField(L10n::supportEmailPlaceholder(), SupportField::Lines::one, QStringLiteral("mail"));
  column->addWidget(_email);
  column->addSpacing(12);

  auto* trailing = new QWidget;
  auto* trailingRow = new QHBoxLayout(trailing);
  trailingRow->setContentsMargins(0, 0, 0, 0);
  trailingRow->setSpacing(12);
  auto* show = new StyledText(L10n::supportDiagnosticsShow(), &DS::link);
  // showEvent() finds the link by this name to set its tooltip.
  show->setObjectName(QStringLiteral("diagnosticsShow"));
  trailingRow->addWidget(show);
  // The choice is kept in the page, so a switch made by a rebuild starts from it.
  _diagnosticsSwitch = new DSwitch(_diagnostics, [this](bool on) {
    _diagnostics = on;
    _diagnosticsSwitch->setValue(on);
  });
  trailingRow->addWidget(_diagnosticsSwitch);
  column->addWidget(new SettingRow(
      {L10n::supportDiagnostics(), L10n::supportDiagnosticsHint(), trailing, nullptr, false, {}}));

  // The row gets the status line here and its button later, from _refreshSendRow(), which must run
  // before the row is complete.
  _sendRow = new QHBoxLayout;
  _sendRow->setSpacing(12);
  _statusLine = new StyledText({}, [this] {
    TextStyle style = DS::caption();
    // No flag marks a failure: the colour follows from comparing the text, and a status other than
    // the failure text comes out green.
    style.color = _status == L10n::supportFailed() ? Palette::red() : Palette::green();
    return style;
  });
  _sendRow->addWidget(_statusLine, 1);
  column->addLayout(_sendRow);

  // The logs row needs the desktop services, which every page of the app window has.
  const DesktopScope* scope = DesktopScope::find(this);
  // Without a scope or services the row is simply left out.
  if (DesktopServices* services = scope ? scope->services() : nullptr) {
    column->addSpacing(12);
    column->addWidget(new SettingRow({L10n::desktopLogsTitle(),
                                      L10n::desktopLogsSubtitle(),
                                      new ExportLogsButton(*services, false),
                                      nullptr,
                                      false,
                                      {}}));
  }
  return content;
}

void SupportPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The tooltip tells what the diagnostics would hold now.
  if (auto* show = findChild<StyledText*>(QStringLiteral("diagnosticsShow")))
    show->setToolTip(diagnosticsText());
  _message->setFocus();
}

void SupportPage::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) _retranslate();
  QWidget::changeEvent(event);
}

void SupportPage::_retranslate() {
  // Built again in the new language with what the user typed, and the keyboard where it was.
  const QString message = _message->text();
  const QString email = _email->text();
  const bool inMessage = _message->editor()->hasFocus();
  const bool inEmail = _email->editor()->hasFocus();
  // The button is a child of the body and a plain pointer. Left set, it would be deleted a second
  // time by _refreshSendRow() during the rebuild.
  _sendButton = nullptr;
  _tip = nullptr;
  delete _body;
  _build(message, email);
  if (inMessage) _message->setFocus();
  if (inEmail) _email->setFocus();
}

// A message of spaces alone does not count. send() trims both texts in the same way, so what is
// checked here is what goes out.
bool SupportPage::canSend() const {
  return !_sending && !_message->text().trimmed().isEmpty() &&
         SupportService::isEmailValid(_email->text().trimmed());
}

void SupportPage::_chooseReason(SupportReason reason) {
  _reason = reason;
  // The tiles do not know of each other, so all are told: the former choice fades out and the new
  // one in.
  for (std::size_t i = 0; i < _tiles.size(); ++i)
    _tiles[i]->setSelected(reasons()[i] == reason);
  _refreshTip();
}

void SupportPage::_refreshTip() {
  // Deleting null is harmless, and the QPointer turns null once the card is gone, so a reason
  // without a tip leaves nothing behind.
  delete _tip.data();
  const std::optional<QString> tip = supportReasonTip(_reason);
  if (!tip) return;
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  layout->addWidget(new TintIcon(QStringLiteral("lightbulb"), &Palette::amber, 30), 0, Qt::AlignTop);
  layout->addWidget(new WrappedText(*tip, &DS::caption, 6), 1);
  _tip = new DCard(row, QMargins(14, 12, 14, 12));
  _tipSlot->addWidget(_tip);
}

void SupportPage::_refreshSendRow() {
  _statusLine->setText(_status.value_or(QString()));
  // The label and the action are given at construction, so a change means a new button. A pointer
  // from sendButton() is therefore good only until the next refresh, which a single keystroke can
  // cause.
  delete _sendButton;
  _sendButton = new DButton({_sending ? L10n::supportSending() : L10n::supportSend(),
                             canSend() ? std::function<void()>([this] { send(); }) : std::function<void()>(),
                             QStringLiteral("send"), QStringLiteral("Ctrl+Enter"), DButtonKind::primary, 40,
                             false, 14});
  _sendRow->addWidget(_sendButton);
}

void SupportPage::showSendStateForTesting(bool sending, std::optional<QString> status) {
  _sending = sending;
  _status = std::move(status);
  _refreshSendRow();
}

QString SupportPage::diagnosticsText() const {
  // These defaults stand when the page has no scope: a disconnected tunnel and no server.
  QString state = tunnelStateName(TunnelState::disconnected);
  std::optional<QString> server;
  if (const DesktopScope* scope = DesktopScope::find(this)) {
    const ConnectionController& controller = scope->controller();
    state = tunnelStateName(controller.status().state);
    if (controller.activeServer()) server = controller.activeServer()->location;
  }
  return SupportService::diagnostics(SupportService::currentFacts(state, server));
}

QCoro::Task<> SupportPage::send() {
  // This covers the shortcut too, which fires whatever the button shows. As _sending is set before
  // the wait, a second call during it ends here.
  if (!canSend()) co_return;
  _sending = true;
  _refreshSendRow();
  const QString email = _email->text().trimmed();
  SupportService::saveEmail(email);
  // The ticket takes its own copy of the texts and the diagnostics before the wait, so later edits
  // do not change what is sent.
  SupportTicket ticket{_ticketId, supportReasonWire(_reason), _message->text().trimmed(),
                       email,     AppLanguage::current(),     _diagnostics ? diagnosticsText() : QString()};
  // The page may be closed during the wait. No member may be touched after it until this pointer
  // has been checked.
  const QPointer<SupportPage> self(this);
  const bool sent = co_await SupportService::send(std::move(ticket));
  if (!self) co_return;
  _sending = false;
  if (sent) {
    // Clearing the message fires textChanged(), which resets _status, so the thanks must be set
    // afterwards. On failure the message stays, and another try carries the same ticket id.
    _message->setText({});
    _status = L10n::supportSentSubtitle(email);
  } else {
    _status = L10n::supportFailed();
  }
  // Needed on both paths: it shows the new status and takes the button out of its sending look.
  // After a success the message is empty, so the button has no action until something is typed.
  _refreshSendRow();
}

}  // namespace zelmor
