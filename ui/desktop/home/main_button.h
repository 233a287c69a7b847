#pragma once

#include <QWidget>

namespace zelmor {

class ConnectionController;
class DButton;

// The home page's big button, by the connection's look: connect (with the global hot key's cap),
// the cancellable "connecting…", disconnect, or try again after a failure (Ctrl+R). The first three
// toggle the connection with the source "button"; try again connects with the source "retry". It
// follows the controller and the desktop settings (a new hot key shows at once), in place.
class MainButton : public QWidget {
  Q_OBJECT

public:
  static constexpr int buttonHeight = 58;
  static constexpr int fontSize = 17;

  explicit MainButton(ConnectionController& controller, QWidget* parent = nullptr);

  DButton* button() const { return _button; }
  void refresh();

protected:
  void changeEvent(QEvent* event) override;

private:
  ConnectionController& _controller;
  DButton* _button = nullptr;
};

}  // namespace zelmor
