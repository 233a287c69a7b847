#pragma once

#include <QWidget>

#include "core/vpn/connection_mode.h"

namespace zelmor {

// A mode's icon on a rounded square (radius 0.28 of the side), the icon at 0.64 of the side.
// Filled: the mode's tint with a white icon; else a pale tint with the icon in the tint.
class ModeTile : public QWidget {
  Q_OBJECT

public:
  ModeTile(ConnectionMode mode, int size, bool filled, QWidget* parent = nullptr);

  // The Material Icons glyph that draws the mode's icon.
  static QString glyphOf(ConnectionMode mode);
  static void paint(QPainter& painter, const QRectF& box, ConnectionMode mode, bool filled);

  QSize sizeHint() const override { return QSize(_size, _size); }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  ConnectionMode _mode;
  int _size;
  bool _filled;
};

}  // namespace zelmor
