#pragma once

#include <QWidget>

namespace zelmor {

class ConnectionController;
class ModeSegmented;
class StyledText;

// The home page's mode card: the heading with a caption about the chosen mode, and the picker.
class ModePanel : public QWidget {
  Q_OBJECT

public:
  explicit ModePanel(ConnectionController& controller, QWidget* parent = nullptr);

  ModeSegmented* picker() const { return _picker; }
  QString caption() const;
  void refresh();

protected:
  void changeEvent(QEvent* event) override;

private:
  ConnectionController& _controller;
  StyledText* _heading = nullptr;
  StyledText* _caption = nullptr;
  ModeSegmented* _picker = nullptr;
};

}  // namespace zelmor
