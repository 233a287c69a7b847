#pragma once

#include <QWidget>

#include "ui/palette.h"

namespace zelmor {

// A screen's backdrop: fills its whole area with the colour (default `screen`) and, in the dark
// theme only, lays a glow across the top, 400 pixels high, from FF141B3D fading to clear. The
// child fills the whole area on top of it.
class ScreenBackground : public QWidget {
  Q_OBJECT

public:
  static constexpr int glowHeight = 400;

  explicit ScreenBackground(QWidget* child, ColorRole color = &Palette::screen, QWidget* parent = nullptr);

  QWidget* child() const { return _child; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QWidget* _child;
  ColorRole _color;
};

}  // namespace zelmor
