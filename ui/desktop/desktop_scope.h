#pragma once

#include <QObject>

class QWidget;

namespace zelmor {

class ConnectionController;
class DesktopServices;
class LiveTraffic;

// What the desktop root hands to every view below it: the one connection controller, the
// desktop services and the traffic sampler, fixed for the app's life. It sits as a child object
// of the root widget; `of` finds it from any widget of the window, overlays included.
class DesktopScope : public QObject {
  Q_OBJECT

public:
  DesktopScope(QWidget* root, ConnectionController& controller, DesktopServices* services,
               LiveTraffic& traffic);

  ConnectionController& controller() const { return _controller; }
  // None until the desktop services exist.
  DesktopServices* services() const { return _services; }
  LiveTraffic& traffic() const { return _traffic; }

  // The nearest scope above `widget` (or on it); none when there is none.
  static DesktopScope* find(const QWidget* widget);
  // The same, for views that only live below a root: a missing scope is a programming error.
  static DesktopScope& of(const QWidget* widget);

private:
  ConnectionController& _controller;
  DesktopServices* _services;
  LiveTraffic& _traffic;
};

}  // namespace zelmor
