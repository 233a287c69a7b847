#pragma once

#include <QColor>
#include <QMargins>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/widgets/tween.h"

namespace zelmor {

// The hover surface behind list rows, segments, navigation items and chips: the selected colour
// when selected, else a faint veil while the pointer is over it, else nothing (changes fade over
// 120 ms). Its content follows `hoveredChanged`, so rows can show parts only under the pointer.
// The whole rectangle takes the pointer, also where nothing is drawn.
class HoverTile : public QWidget {
  Q_OBJECT

public:
  struct Options {
    std::function<void()> onTap;
    std::function<void()> onDoubleTap;
    std::function<void(QPoint)> onSecondaryTapDown;  // the pointer's position in the tile
    bool selected = false;
    qreal radius = 8;
    QMargins padding;
    std::optional<QColor> selectedColor;  // none: `accentTint`
  };

  explicit HoverTile(Options options, QWidget* parent = nullptr);

  // Puts the content inside the padding; the tile owns it.
  void setContent(QWidget* content);
  QWidget* content() const { return _content; }

  bool isHovered() const { return _hovered; }
  bool isSelected() const { return _options.selected; }
  void setSelected(bool selected);
  // The selected background, for looks that change with the theme; none: `accentTint`.
  void setSelectedColor(std::optional<QColor> color);
  // The background painted now.
  QColor background() const;

signals:
  void hoveredChanged(bool hovered);

protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  enum class Look { none, hovered, selected };
  Look look() const;
  QColor colorOf(Look look) const;
  void setHovered(bool hovered);
  void refreshLook();

  Options _options;
  QWidget* _content = nullptr;
  bool _hovered = false;
  bool _pressed = false;
  Look _from = Look::none;
  Look _to = Look::none;
  Tween _blend;
};

}  // namespace zelmor
