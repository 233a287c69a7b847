#pragma once

#include <QRectF>
#include <QWidget>

namespace zelmor {

// Painted views lay their parts out from the start edge; in a right-to-left language the start is
// on the right. A box measured from the left is mirrored in `view` when the view runs right to left.
inline QRectF fromStart(const QWidget& view, const QRectF& box) {
  if (!view.isRightToLeft()) return box;
  return QRectF(view.width() - box.right(), box.top(), box.width(), box.height());
}

// Text alignment towards the start or the end edge of `view`.
inline Qt::Alignment startAligned(const QWidget& view) {
  return view.isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft;
}
inline Qt::Alignment endAligned(const QWidget& view) {
  return view.isRightToLeft() ? Qt::AlignLeft : Qt::AlignRight;
}

}  // namespace zelmor
