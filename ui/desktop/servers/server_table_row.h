#pragma once

#include <functional>

#include "core/servers/server.h"
#include "ui/desktop/kit/hover_tile.h"

namespace zelmor {

class FavoriteStar;
class ServerFlag;

// One row of the servers table, 52 high: the flag, city and country; the ping; the load bar and
// its title; the mode tiles; a check mark for the server in use, else the favourite star. Ping
// and load are read whenever it paints. A tap selects the row's server, a double tap connects to
// it, a right press selects it and opens its menu at the pointer.
class ServerTableRow : public HoverTile {
  Q_OBJECT

public:
  static constexpr int rowHeight = 52;
  static constexpr int flagSize = 22;
  static constexpr int modeTileSize = 20;

  struct Actions {
    std::function<void()> onSelect;
    std::function<void()> onConnect;
    std::function<void(QPoint)> onMenu;  // the pointer's global position
  };

  ServerTableRow(ServerPtr server, bool selected, bool current, Actions actions, QWidget* parent = nullptr);

  const ServerPtr& server() const { return _server; }
  bool isCurrent() const { return _current; }
  // The row's flags after a notification of the controller.
  void refresh(bool selected, bool current);
  FavoriteStar* star() const { return _star; }

  // The load bar's fill: 0.3 without a fraction, held to 0.1 .. 1.0.
  static qreal loadFill(std::optional<double> fraction);

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  // The row's texts for accessibility, as painted.
  void _describe();

  ServerPtr _server;
  bool _current;
  ServerFlag* _flag;
  FavoriteStar* _star;
};

}  // namespace zelmor
