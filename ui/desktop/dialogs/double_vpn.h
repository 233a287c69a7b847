#pragma once

#include <qcoro/qcorotask.h>
#include <QWidget>
#include <vector>

#include "core/servers/server.h"

class QVBoxLayout;
class QHBoxLayout;

namespace zelmor {

class ConnectionController;
class DSwitch;

// The double VPN route: the switch, the route strip (you, the entry, the exit) and a column each
// for the entry and the exit (the first five servers of the list; the exit column leaves out the
// entry's location). Its choices start from the stored preferences and the controller when it is
// built and are kept only while it is open: "close" and Esc discard them. Confirming stores the
// switch and the entry (none removes the stored one), selects the exit, closes the dialog, then
// lets the controller reconnect when the tunnel is up. In ghost mode double hop cannot be chosen:
// the switch reads off and the columns are dimmed and inert, while confirming still stores the
// route shown.
class DoubleVpn : public QWidget {
  Q_OBJECT

public:
  static constexpr int width = 720;
  static constexpr int rowsPerColumn = 5;
  // Added to every exit's latency difference: the second hop's cost.
  static constexpr int hopCost = 32;
  static constexpr qreal inertOpacity = 0.45;

  explicit DoubleVpn(ConnectionController& controller, QWidget* parent = nullptr);

  bool on() const { return _on; }
  bool inGhost() const { return _ghost; }
  ServerPtr entry() const { return _entry; }
  ServerPtr exit() const { return _exit; }
  // The servers listed, in order.
  std::vector<ServerPtr> entryColumn() const;
  std::vector<ServerPtr> exitColumn() const;
  // The latency text of an entry row: its ping, or "—" when unmeasured.
  static QString entryPingText(const Server& server);
  // The latency text of an exit row: "+" and its ping (0 when unmeasured) less the reference ping
  // plus `hopCost`, as computed, below 32 or negative too.
  QString exitPingText(const Server& server) const;
  // The two cities of the strip, "—" for a missing one.
  QStringList stripCities() const;
  QString confirmLabel() const { return _confirmLabel; }

  void chooseEntry(ServerPtr server);
  void chooseExit(ServerPtr server);
  void setOn(bool on);
  // Stores the route, closes the dialog and reconnects through the controller.
  void apply();

private:
  void refresh();
  QWidget* column(bool entryColumn);

  ConnectionController& _controller;
  bool _on = false;
  bool _ghost = false;
  ServerPtr _entry;
  ServerPtr _exit;
  QString _confirmLabel;
  DSwitch* _switch = nullptr;
  QHBoxLayout* _strip = nullptr;
  QHBoxLayout* _columns = nullptr;
  QWidget* _columnsView = nullptr;
};

// Opens the double VPN dialog over the window of `context`; completes when it has closed.
QCoro::Task<> showDoubleVpn(QWidget* context, ConnectionController& controller);

}  // namespace zelmor
