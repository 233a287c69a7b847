#pragma once

#include <QWidget>
#include <functional>

#include "ui/widgets/tween.h"

namespace zelmor {

// A reason of the support page: its icon in the accent colour over its title (two lines at
// most). The chosen one lies on the pale accent with an accent border; the change fades over
// 120 ms. Its height is the width over 2.2.
class ReasonTile : public QWidget {
  Q_OBJECT

public:
  static constexpr qreal aspect = 2.2;

  ReasonTile(const QString& icon, const QString& title, bool selected, std::function<void()> onTap,
             QWidget* parent = nullptr);

  bool isSelected() const { return _selected; }
  void setSelected(bool selected);
  QString title() const { return _title; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  QString _icon;
  QString _title;
  bool _selected;
  std::function<void()> _onTap;
  bool _pressed = false;
  Tween _look;
};

}  // namespace zelmor
