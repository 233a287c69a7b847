#pragma once

#include <QRectF>
#include <QWidget>
#include <array>

#include "ui/desktop/servers/server_rows.h"

namespace zelmor {

// The servers table's header, 36 high and inert: the column titles, the sorted one followed by a
// down arrow. It also lays out the columns that every row of the table shares.
class ServerHeaderRow : public QWidget {
  Q_OBJECT

public:
  static constexpr int rowHeight = 36;
  // The side padding of the header and of every row.
  static constexpr int sidePadding = 14;

  enum Column { city, ping, load, modes, end };
  // The five columns across `box` by their shares of the width: 3.0, 1.2, 1.8, 1.6, 0.5.
  static std::array<QRectF, 5> columns(const QRectF& box);

  explicit ServerHeaderRow(ServerSort sort, QWidget* parent = nullptr);

  ServerSort sort() const { return _sort; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  ServerSort _sort;
};

}  // namespace zelmor
