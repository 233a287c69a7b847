#pragma once

#include "ui/desktop/home/state_card.h"

namespace zelmor {

class ConnectionController;
class LiveTraffic;
class Sparkline;
class StyledText;

// The connected card: the address is hidden, the exit address (which follows the exit lookup) and
// both speeds with their last minute's sparklines.
class ProtectedCard : public StateCard {
  Q_OBJECT

public:
  ProtectedCard(const ConnectionController& controller, const LiveTraffic& traffic,
                QWidget* parent = nullptr);

  StateCardKind kind() const override { return StateCardKind::protected_; }
  void refresh() override;
  void tick() override;

  QString address() const;
  QString downText() const;
  QString upText() const;

private:
  struct Speed {
    StyledText* rate = nullptr;
    Sparkline* chart = nullptr;
  };
  QWidget* _speed(Speed& speed, const QString& arrow);

  const ConnectionController& _controller;
  const LiveTraffic& _traffic;
  StyledText* _hidden = nullptr;
  StyledText* _address = nullptr;
  Speed _down;
  Speed _up;
};

}  // namespace zelmor
