#pragma once

#include <QRectF>
#include <QWidget>

namespace zelmor {

// A rectangle laid out from the leading edge, as it shows in the widget's text direction: the
// same from left to right, mirrored across the widget from right to left.
inline QRectF mirrored(const QWidget& widget, const QRectF& leading) {
  if (widget.layoutDirection() != Qt::RightToLeft) return leading;
  return QRectF(widget.width() - leading.right(), leading.top(), leading.width(), leading.height());
}

}  // namespace zelmor
