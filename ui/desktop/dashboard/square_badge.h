#pragma once

#include <QWidget>
#include <functional>

namespace zelmor {

// A filled badge with a white icon in its centre: a rounded square (corner radius given) or, with
// the radius half the size, a circle. The fill is read at paint time.
class SquareBadge : public QWidget {
  Q_OBJECT

public:
  SquareBadge(const QString& icon, std::function<QColor()> fill, int size, qreal radius, int iconSize,
              std::function<QColor()> iconColor = {}, QWidget* parent = nullptr);

  QString icon() const { return _icon; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString _icon;
  std::function<QColor()> _fill;
  std::function<QColor()> _iconColor;
  qreal _radius;
  int _iconSize;
};

}  // namespace zelmor
