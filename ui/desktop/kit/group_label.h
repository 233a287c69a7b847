#pragma once

#include <QWidget>

namespace zelmor {

// A section heading: 14 above, the text in the section style taking the width, an optional
// trailing view, 8 below.
class GroupLabel : public QWidget {
  Q_OBJECT

public:
  explicit GroupLabel(const QString& text, QWidget* trailing = nullptr, QWidget* parent = nullptr);
};

}  // namespace zelmor
