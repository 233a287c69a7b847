#pragma once

#include <QAbstractButton>
#include <QMargins>
#include <functional>

#include "ui/widgets/tween.h"

namespace zelmor {

// A round 44 × 44 button holding an icon: `white` fill, a 1-pixel `edge` ring in the dark theme
// only, a soft shadow of `shadow` at 10 % (offset (0, 4), blur 12) and the icon at 21 pixels in
// `ink` at 75 %. It shrinks to 0.96 while pressed (260 ms on the snappy spring). Accessibility sees
// a button with the label. The widget leaves room around the circle for the shadow
// (`shadowMargins`); only the circle's square takes presses.
class CircleIconButton : public QAbstractButton {
  Q_OBJECT

public:
  static constexpr int diameter = 44;
  static constexpr qreal pressedScale = 0.96;
  static QMargins shadowMargins() { return QMargins(12, 8, 12, 16); }

  CircleIconButton(const QString& icon, const QString& label, std::function<void()> onTap,
                   QWidget* parent = nullptr);

  QString iconName() const { return _icon; }
  // The circle's square inside the widget.
  QRect circleRect() const;
  qreal scale() const { return _scale.value(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& position) const override;

private:
  QString _icon;
  Tween _scale;
};

}  // namespace zelmor
