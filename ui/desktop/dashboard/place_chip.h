#pragma once

#include <QWidget>
#include <functional>

#include "core/servers/server.h"

namespace zelmor {

class ConnectionController;
class LiveTraffic;
class StyledText;

// The hero's place chip, white in both themes: the server's flag, its city and a line that follows
// the traffic sampler: the session time and mode while protected, else the call to connect. A tap
// runs `onTap` only while not protected.
class PlaceChip : public QWidget {
  Q_OBJECT

public:
  PlaceChip(ServerPtr server, ConnectionController& controller, LiveTraffic& traffic,
            std::function<void()> onTap, QWidget* parent = nullptr);

  QString line() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void _refreshLine();

  ConnectionController& _controller;
  LiveTraffic& _traffic;
  std::function<void()> _onTap;
  StyledText* _line;
  bool _pressed = false;
};

}  // namespace zelmor
