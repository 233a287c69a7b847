#pragma once

#include <QColor>
#include <QFont>
#include <optional>

namespace zelmor {

// A text style of the desktop kit: size, weight and line height, and a colour unless the text
// inherits its colour from where it is drawn.
struct TextStyle {
  int size = 14;
  int weight = 400;
  qreal lineHeight = 1;
  std::optional<QColor> color;

  QFont font() const;
  // The height of one line in pixels.
  qreal linePixels() const { return size * lineHeight; }
};

// The desktop's design tokens. Every read builds the value from the palette in force, so tokens
// follow the theme.
class DS {
public:
  static TextStyle title();
  static TextStyle pageTitle();
  static TextStyle section();
  static TextStyle body();
  static TextStyle caption();
  static TextStyle captionStrong();
  static TextStyle link();

  // The tint behind side panes.
  static QColor paneTint();

  struct Shadow {
    QColor color;
    qreal dx = 0;
    qreal dy = 0;
    qreal blurRadius = 0;
  };
  // The card shadow: none in the dark theme.
  static std::optional<Shadow> cardShadow();
};

}  // namespace zelmor
