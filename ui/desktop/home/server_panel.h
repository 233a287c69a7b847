#pragma once

#include <QWidget>
#include <vector>

class QVBoxLayout;

namespace zelmor {

class ConnectionController;
class HoverTile;
class QuickServerRow;
class StyledText;

// The home page's server card: the heading with a link to the servers page, and the quick servers
// as rows in a scrolling list. It follows the controller and the favourites in place: rows that
// stay are updated, not made anew.
class ServerPanel : public QWidget {
  Q_OBJECT

public:
  explicit ServerPanel(ConnectionController& controller, QWidget* parent = nullptr);

  const std::vector<QuickServerRow*>& rows() const { return _rows; }
  // The "all servers" link.
  HoverTile* allServers() const { return _allServers; }
  void refresh();

protected:
  void changeEvent(QEvent* event) override;

private:
  ConnectionController& _controller;
  StyledText* _heading = nullptr;
  StyledText* _allServersText = nullptr;
  HoverTile* _allServers = nullptr;
  QVBoxLayout* _list = nullptr;
  std::vector<QuickServerRow*> _rows;
};

}  // namespace zelmor
