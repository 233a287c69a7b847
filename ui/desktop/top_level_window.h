#pragma once

#include <QWidget>

namespace zelmor {

// The app's top-level window. It holds the desktop shell once that is built; for now it is the
// empty frame that carries the product's name.
class TopLevelWindow : public QWidget {
  Q_OBJECT

public:
  explicit TopLevelWindow(QWidget* parent = nullptr);
};

}  // namespace zelmor
