#pragma once

#include <QWidget>
#include <functional>

#include "core/servers/server.h"

namespace zelmor {

class ConnectionController;
class DButton;

// The servers page's description of one server: its flag, city and country ("connected now" when
// the tunnel runs through it), three figures (ping, load, modes), its modes, and at the bottom
// the button that connects to it or, while connected to it, disconnects.
class ServerDetails : public QWidget {
  Q_OBJECT

public:
  static constexpr int paneWidth = 236;

  // `onDisconnect`: what the danger button does while connected to the server.
  ServerDetails(ServerPtr server, const ConnectionController& controller, std::function<void()> onConnect,
                std::function<void()> onDisconnect, QWidget* parent = nullptr);

  const ServerPtr& server() const { return _server; }
  DButton* button() const { return _button; }
  bool connectedNow() const { return _connectedNow; }

private:
  ServerPtr _server;
  bool _connectedNow;
  DButton* _button = nullptr;
};

}  // namespace zelmor
