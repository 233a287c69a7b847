#pragma once

#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace zelmor::testing {

// A top-level window that holds the widgets under test edge to edge. Its layout sets no size
// limits on the window: the offscreen platform warns about limits it cannot pass on.
class TestWindow : public QWidget {
public:
  explicit TestWindow(QWidget* content = nullptr) {
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    _layout->setSizeConstraint(QLayout::SetNoConstraint);
    if (content) add(content);
  }

  void add(QWidget* content) { _layout->addWidget(content); }

private:
  QVBoxLayout* _layout;
};

}  // namespace zelmor::testing
