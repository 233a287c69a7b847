#pragma once

#include <QColor>
#include <QWidget>

#include "ui/desktop/desktop_page.h"

namespace zelmor {

class ConnectionController;
class LiveTraffic;

// The line under every page, 33 high with a hairline on top: a dot in the state's colour, the
// state's text and, while the tunnel is up, the live rates. The first that holds of: the servers
// page (the number of servers; green while up, else grey), the tunnel up ("protected" with the
// mode, city and exit address; green), a run busy ("connecting" to the city; amber), no failure
// from the last run ("ready" with the city; grey), else the network may be blocking VPNs (red).
// It follows every notification of the controller and of the traffic sampler.
class StatusLine : public QWidget {
  Q_OBJECT

public:
  static constexpr int lineHeight = 33;
  static constexpr int dotSize = 7;

  StatusLine(ConnectionController& controller, LiveTraffic& traffic, DesktopPage page,
             QWidget* parent = nullptr);

  DesktopPage page() const { return _page; }
  void setPage(DesktopPage page);

  QString text() const { return _text; }
  QColor dotColor() const { return _dot; }
  // "↓ <rate>   ↑ <rate>" while the tunnel is up, else empty.
  QString rates() const { return _rates; }

  QSize sizeHint() const override { return QSize(400, lineHeight); }

protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void refresh();

  ConnectionController& _controller;
  LiveTraffic& _traffic;
  DesktopPage _page;
  QString _text;
  QColor _dot;
  QString _rates;
};

}  // namespace zelmor
