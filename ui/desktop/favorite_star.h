#pragma once

#include <QWidget>

#include "core/servers/server.h"

namespace zelmor {

// An 18-pixel star that marks the server's city as a favourite: filled in amber when it is one,
// outlined in the tertiary text colour when not. A click toggles it and takes the click for
// itself, so the row it sits in is not activated.
class FavoriteStar : public QWidget {
  Q_OBJECT

public:
  static constexpr int diameter = 18;

  explicit FavoriteStar(ServerPtr server, QWidget* parent = nullptr);

  QSize sizeHint() const override { return QSize(diameter, diameter); }
  bool isOn() const;

signals:
  // After a click changed the favourites.
  void toggled(bool on);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void _updateToolTip();

  ServerPtr _server;
};

}  // namespace zelmor
