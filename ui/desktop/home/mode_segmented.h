#pragma once

#include <QWidget>
#include <array>

#include "core/vpn/connection_mode.h"

namespace zelmor {

class ConnectionController;
class HoverTile;

// The mode picker: auto, turbo, stealth and ghost as four equal segments of a bar, the chosen mode
// (the stored one, not the one in effect) raised. A click on another mode stores it and lets the
// controller take it up, which reconnects a running tunnel; a click on the chosen one does nothing.
class ModeSegmented : public QWidget {
  Q_OBJECT

public:
  static constexpr int barHeight = 42;
  static constexpr std::array<ConnectionMode, 4> order{ConnectionMode::automatic, ConnectionMode::turbo,
                                                       ConnectionMode::stealth, ConnectionMode::ghost};

  explicit ModeSegmented(ConnectionController& controller, QWidget* parent = nullptr);

  HoverTile* segment(ConnectionMode mode) const;
  // The segments' states again, from the stored mode.
  void refresh();
  void choose(ConnectionMode mode);

protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  ConnectionController& _controller;
  std::array<HoverTile*, 4> _tiles{};
};

}  // namespace zelmor
