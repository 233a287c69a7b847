#pragma once

#include <QWidget>

namespace zelmor {

class ConnectionController;
class DesktopServices;
class LiveTraffic;
class MainButton;
class ModePanel;
class PageHeader;
class ServerPanel;
class SessionView;

// The first page of the app window: its header, the session column on the left and, in a column
// 372 wide on the right, the server panel (taking the height left over), the mode panel and the
// main button. It reads the controller and the traffic sampler from the desktop scope above it,
// or takes them when made outside a window (the gallery, tests); without the services the failed
// card has no log export link.
class HomePage : public QWidget {
  Q_OBJECT

public:
  static constexpr int sideWidth = 372;

  explicit HomePage(QWidget* parent);
  HomePage(ConnectionController& controller, LiveTraffic& traffic, DesktopServices* services = nullptr,
           QWidget* parent = nullptr);

  PageHeader* header() const { return _header; }
  SessionView* session() const { return _session; }
  ServerPanel* servers() const { return _servers; }
  ModePanel* modes() const { return _modes; }
  MainButton* mainButton() const { return _main; }

private:
  void _build(ConnectionController& controller, LiveTraffic& traffic, DesktopServices* services);

  PageHeader* _header = nullptr;
  SessionView* _session = nullptr;
  ServerPanel* _servers = nullptr;
  ModePanel* _modes = nullptr;
  MainButton* _main = nullptr;
};

}  // namespace zelmor
