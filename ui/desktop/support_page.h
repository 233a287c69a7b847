#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

#include "core/diagnostics/support_reason.h"

class QHBoxLayout;
class QVBoxLayout;

namespace zelmor {

class DButton;
class DSwitch;
class ReasonTile;
class StyledText;
class SupportField;

// The support page: a reason, a message, a reply address and, unless switched off, the app's
// diagnostics go out as one support ticket. Each visit is a new page: reason "won't connect", an
// empty message, diagnostics on and a new ticket id, which every ticket of the visit carries.
// Ctrl+Enter anywhere in the page sends.
class SupportPage : public QWidget {
  Q_OBJECT

public:
  // The reasons offered, in order.
  static const std::vector<SupportReason>& reasons();

  explicit SupportPage(QWidget* parent = nullptr);

  bool canSend() const;
  bool isSending() const { return _sending; }
  QString ticketId() const { return _ticketId; }
  SupportReason reason() const { return _reason; }
  std::optional<QString> status() const { return _status; }
  // The diagnostics text of the app now.
  QString diagnosticsText() const;

  SupportField* messageField() const { return _message; }
  SupportField* emailField() const { return _email; }
  DButton* sendButton() const { return _sendButton; }

  // Sends the ticket when it can; completes when the answer came.
  QCoro::Task<> send();
  // Shows a send's state without sending (the gallery's pictures).
  void showSendStateForTesting(bool sending, std::optional<QString> status);

protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void _build(const QString& message, const QString& email);
  QWidget* _leftColumn();
  QWidget* _rightColumn();
  void _chooseReason(SupportReason reason);
  void _refreshTip();
  void _refreshSendRow();
  void _retranslate();

  QString _ticketId;
  SupportReason _reason = SupportReason::wontConnect;
  bool _diagnostics = true;
  bool _sending = false;
  std::optional<QString> _status;

  SupportField* _message = nullptr;
  SupportField* _email = nullptr;
  std::vector<ReasonTile*> _tiles;
  QVBoxLayout* _tipSlot = nullptr;
  QPointer<QWidget> _tip;
  QHBoxLayout* _sendRow = nullptr;
  StyledText* _statusLine = nullptr;
  DButton* _sendButton = nullptr;
  DSwitch* _diagnosticsSwitch = nullptr;
  QVBoxLayout* _layout = nullptr;
  QWidget* _body = nullptr;
};

}  // namespace zelmor
