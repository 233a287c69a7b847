#pragma once

#include <QAbstractButton>
#include <functional>
#include <optional>

#include "ui/widgets/tween.h"

namespace zelmor {

enum class DButtonKind { primary, soft, danger, plain };

// The desktop's rounded button of a fixed height: an optional icon, the label cut with an
// ellipsis and an optional key cap of its shortcut, on the kind's background. Without an action it
// is disabled and shows at half opacity; hovered it fades to 0.92 (120 ms) and pressed it shrinks
// to 0.98 (100 ms), both painted.
class DButton : public QAbstractButton {
  Q_OBJECT

public:
  static constexpr qreal disabledOpacity = 0.5;
  static constexpr qreal hoveredOpacity = 0.92;
  static constexpr qreal pressedScale = 0.98;

  struct Options {
    QString label;
    std::function<void()> onTap;  // none: disabled
    std::optional<QString> icon;  // a Material Icons name
    std::optional<QString> shortcut;
    DButtonKind kind = DButtonKind::primary;
    int height = 40;
    bool expand = false;
    int fontSize = 14;
  };

  explicit DButton(Options options, QWidget* parent = nullptr);

  const Options& options() const { return _options; }
  // A rebuild with new arguments that keeps the pointer flags, as a view that refreshes in place
  // needs.
  void setOptions(Options options);
  qreal cornerRadius() const;
  bool isHovered() const { return _hovered; }
  bool isPressed() const { return _pressed; }
  // The opacity and scale it is painted at now.
  qreal opacity() const { return _opacity.value(); }
  qreal scale() const { return _scale.value(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  void setHovered(bool hovered);
  void setPressed(bool pressed);
  void refresh();
  void applyOptions();
  QFont labelFont() const;
  qreal contentWidth() const;

  Options _options;
  bool _hovered = false;
  bool _pressed = false;
  Tween _opacity;
  Tween _scale;
};

}  // namespace zelmor
