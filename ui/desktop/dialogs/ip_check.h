#pragma once

#include <qcoro/qcorotask.h>
#include <QWidget>

#include "ui/desktop/dialogs/ip_check_facts.h"

class QVBoxLayout;

namespace zelmor {

class ConnectionController;
class DButton;

// The IP check: a snapshot of what websites see (address, place, provider) and whether the
// machine is protected, taken when it opens; it does not follow the connection while open.
// "Check again" asks the address service once more (through the tunnel while it is up) and takes
// the answer only when no connection run was busy meanwhile and the tunnel is still as up or down
// as it was: the tunnel's exit while up, else the device's own connection; then it shows the new
// values. No usable answer keeps the old ones. The button is disabled while it checks and while a
// run is busy.
class IpCheck : public QWidget {
  Q_OBJECT

public:
  static constexpr int width = 460;

  explicit IpCheck(ConnectionController& controller, QWidget* parent = nullptr);

  const IpCheckFacts& facts() const { return _facts; }
  bool isChecking() const { return _checking; }
  void checkAgain();
  // The shield's colour: green when protected, else `red`.
  static QColor verdictColor(bool protectedNow);

private:
  friend QCoro::Task<> recheck(QPointer<IpCheck> view, ConnectionController& controller);
  void checked();
  void refresh();
  void refreshAgain();

  ConnectionController& _controller;
  IpCheckFacts _facts;
  bool _checking = false;
  QVBoxLayout* _layout = nullptr;
  QWidget* _body = nullptr;
  DButton* _again = nullptr;
};

// Opens the IP check over the window of `context`; completes when it has closed.
QCoro::Task<> showIpCheck(QWidget* context, ConnectionController& controller);

}  // namespace zelmor
