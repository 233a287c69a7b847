#pragma once

#include <qcoro/qcorotask.h>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

#include "core/servers/server.h"
#include "core/vpn/connection_mode.h"
#include "ui/desktop/servers/server_rows.h"

class QHBoxLayout;
class QVBoxLayout;

namespace zelmor {

class ConnectionController;
class FilterChip;
class ServerHeaderRow;
class ServerDetails;
class ServerTableRow;
class SortButton;

// The second desktop page: the whole server catalogue as a table that a filter narrows and an
// order sorts, and at its right edge the details of one server with its connect button. The
// table's rows (filter and order) are those of the page's last build; every notification of the
// connection controller repaints them and rebuilds the details. Enter connects to the inspected
// server and Ctrl+D toggles it as a favourite while the focus is in the page, which takes the
// focus when it is shown. It must be made under the desktop root (`DesktopScope`).
class ServersPage : public QWidget {
  Q_OBJECT

public:
  explicit ServersPage(QWidget* parent);
  ~ServersPage() override;

  ServerFilter filter() const { return _filter; }
  ServerSort sort() const { return _sort; }
  const std::optional<QString>& selected() const { return _selected; }
  // The rows and the inspected server of the last build.
  const std::vector<ServerPtr>& rows() const { return _rows; }
  const ServerPtr& inspected() const { return _inspected; }

  void setFilter(ServerFilter filter);
  void setSort(ServerSort sort);
  // The row's tap: the server's location becomes the selection.
  void select(const Server& server);
  // Connects to the server, first switching to the mode `via` when one is given.
  QCoro::Task<> connectTo(ServerPtr server, std::optional<ConnectionMode> via = std::nullopt);
  // The row's context menu for the server; completes once its choice was carried out.
  QCoro::Task<> runMenu(ServerPtr server, QPoint globalPosition);

  QList<ServerTableRow*> tableRows() const;
  QList<FilterChip*> chips() const;
  SortButton* sortButton() const { return _sortButton; }
  ServerDetails* details() const { return _details; }

  // Computes filter, order and the inspected server again and redraws the page.
  void rebuild();

protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void _buildFilterLine();
  void _buildTable();
  void _buildDetails();
  // A notification of the controller: the rows repaint, the details are made anew.
  void _follow();
  void _openSortMenu();
  QCoro::Task<> _sortMenu();
  void _toggleFavorite();
  void _connectInspected();
  void _disconnect();

  ConnectionController& _controller;
  ServerFilter _filter = ServerFilter::all;
  ServerSort _sort = ServerSort::ping;
  std::optional<QString> _selected;
  std::vector<ServerPtr> _rows;
  ServerPtr _inspected;

  QHBoxLayout* _filterLine = nullptr;
  QList<QPointer<QWidget>> _filterWidgets;
  SortButton* _sortButton = nullptr;
  QVBoxLayout* _cardColumn = nullptr;
  ServerHeaderRow* _headerRow = nullptr;
  QVBoxLayout* _rowColumn = nullptr;
  QList<ServerTableRow*> _tableRows;
  QWidget* _pane = nullptr;
  QVBoxLayout* _paneColumn = nullptr;
  ServerDetails* _details = nullptr;
};

}  // namespace zelmor
