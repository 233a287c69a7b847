#pragma once

#include "ui/desktop/home/state_card.h"

class QAbstractButton;

namespace zelmor {

class ConnectionController;
class StyledText;

// The card after a run found every server unreachable: the network may block VPNs, and an offer
// to turn on the stealth mode and connect again.
class BlockedCard : public StateCard {
  Q_OBJECT

public:
  explicit BlockedCard(ConnectionController& controller, QWidget* parent = nullptr);

  StateCardKind kind() const override { return StateCardKind::blocked; }
  void refresh() override;
  QAbstractButton* turnOn() const { return _turnOn; }

private:
  ConnectionController& _controller;
  StyledText* _title = nullptr;
  StyledText* _line1 = nullptr;
  StyledText* _line2 = nullptr;
  StyledText* _offer = nullptr;
  StyledText* _offerHint = nullptr;
  QAbstractButton* _turnOn = nullptr;
};

}  // namespace zelmor
