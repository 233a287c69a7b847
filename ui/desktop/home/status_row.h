#pragma once

#include <QWidget>

#include "core/vpn/connection_mode.h"
#include "ui/widgets/hero_state.h"

namespace zelmor {

class ConnectionController;
class StyledText;

// One centred line under the globe: a coloured dot, the connection's state and a chip with the
// mode in use (green while connected).
class StatusRow : public QWidget {
  Q_OBJECT

public:
  explicit StatusRow(QWidget* parent = nullptr);

  void showState(const ConnectionController& controller, HeroState state);
  QString text() const;
  QString chipText() const;
  ConnectionMode chipMode() const { return _mode; }
  HeroState state() const { return _state; }

private:
  class Dot;
  class Chip;
  HeroState _state = HeroState::disconnected;
  ConnectionMode _mode = ConnectionMode::automatic;
  Dot* _dot = nullptr;
  StyledText* _text = nullptr;
  Chip* _chip = nullptr;
};

}  // namespace zelmor
