#pragma once

#include <QWidget>

namespace zelmor {

class GlobeDial;

// The surface the globe dial paints on: a sibling above the dial (or its child when the dial has
// no parent) that covers the dial's square and its bleed, transparent to pointer input.
class GlobeDialCanvas : public QWidget {
  Q_OBJECT

public:
  GlobeDialCanvas(GlobeDial& dial, QWidget* parent);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  GlobeDial& _dial;
};

}  // namespace zelmor
