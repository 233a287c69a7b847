#pragma once

#include <QWidget>

namespace zelmor {

class ConnectionController;
class DSwitch;
class LiveTraffic;
class StyledText;

// The flyout's state at a glance: protected, connecting or not, the session time and the address,
// and the switch that turns the VPN on and off (on while up or busy; it reads "on" only while up).
class TrayFlyoutCard : public QWidget {
  Q_OBJECT

public:
  TrayFlyoutCard(ConnectionController& controller, const LiveTraffic& traffic, QWidget* parent = nullptr);

  QString stateText() const;
  QString detail() const;
  DSwitch* toggle() const { return _switch; }
  void refresh();

protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  class Dot;
  ConnectionController& _controller;
  const LiveTraffic& _traffic;
  bool _up = false;
  bool _busy = false;
  Dot* _dot = nullptr;
  StyledText* _state = nullptr;
  StyledText* _detail = nullptr;
  DSwitch* _switch = nullptr;
};

}  // namespace zelmor
