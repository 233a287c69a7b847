#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

class QVBoxLayout;

namespace zelmor {

class ConnectionController;
class DButton;
class LiveTraffic;
class QuickServerRow;
class StyledText;
class TrayFlyoutCard;

// The small panel over the tray: the state card with the on/off switch, the selected server and up
// to three quick picks (never the fastest row), and buttons to open the app or quit. It fills the
// window in flyout mode; with no compositor to draw a backdrop it is an opaque panel, rounded by
// a mask on the window.
class TrayFlyout : public QWidget {
  Q_OBJECT

public:
  static constexpr int maxPicks = 3;
  static constexpr qreal radius = 8;

  explicit TrayFlyout(QWidget* parent);
  TrayFlyout(ConnectionController& controller, LiveTraffic& traffic, QWidget* parent = nullptr);
  ~TrayFlyout() override;

  TrayFlyoutCard* card() const { return _card; }
  // The selected server's row, none without servers.
  QuickServerRow* selectedRow() const { return _selected; }
  const std::vector<QuickServerRow*>& picks() const { return _picks; }
  QWidget* settingsButton() const { return _settings; }
  DButton* openButton() const { return _open; }
  DButton* quitButton() const { return _quit; }

  void refresh();

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void _build();
  void _mask();
  void _setRows();

  ConnectionController& _controller;
  LiveTraffic& _traffic;
  StyledText* _name = nullptr;
  TrayFlyoutCard* _card = nullptr;
  QVBoxLayout* _selectedSlot = nullptr;
  QuickServerRow* _selected = nullptr;
  StyledText* _quick = nullptr;
  QVBoxLayout* _pickList = nullptr;
  std::vector<QuickServerRow*> _picks;
  QWidget* _settings = nullptr;
  DButton* _open = nullptr;
  DButton* _quit = nullptr;
  QPointer<QWidget> _maskedWindow;
};

}  // namespace zelmor
