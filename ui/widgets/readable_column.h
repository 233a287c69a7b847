#pragma once

#include <QWidget>

namespace zelmor {

// Centres its child horizontally with the child's width capped at 620, so lines stay readable
// on wide windows; the child is as high as the column.
class ReadableColumn : public QWidget {
  Q_OBJECT

public:
  static constexpr int maxWidth = 620;

  explicit ReadableColumn(QWidget* child, QWidget* parent = nullptr);

  QWidget* child() const { return _child; }

private:
  QWidget* _child;
};

}  // namespace zelmor
