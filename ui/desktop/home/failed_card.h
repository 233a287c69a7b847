#pragma once

#include "core/vpn/connection_controller.h"
#include "ui/desktop/home/state_card.h"

namespace zelmor {

class DesktopServices;
class StyledText;
class WrappedText;

// The card after a run that ended without a tunnel for any reason but blocked servers: the
// failure, a hint by its cause, and the log export link.
class FailedCard : public StateCard {
  Q_OBJECT

public:
  // With the services, the card carries the log export link.
  FailedCard(ConnectFailure failure, DesktopServices* services, QWidget* parent = nullptr);

  StateCardKind kind() const override { return StateCardKind::failed; }
  ConnectFailure failure() const { return _failure; }
  void setFailure(ConnectFailure failure);
  void refresh() override;
  QString hint() const;

  // The hint for a failure: the service is silent, no servers, or the general advice.
  static QString hintFor(ConnectFailure failure);

private:
  ConnectFailure _failure;
  StyledText* _title = nullptr;
  WrappedText* _hint = nullptr;
};

}  // namespace zelmor
