#pragma once

#include <QString>
#include <QWidget>

#include "ui/palette.h"

namespace zelmor {

// A 40 × 40 circle in a colour with an icon in white at 18 pixels: the mark of a choice in a list.
class ChoiceBadge : public QWidget {
  Q_OBJECT

public:
  static constexpr int diameter = 40;

  ChoiceBadge(const QString& icon, ColorRole color, QWidget* parent = nullptr);

  QSize sizeHint() const override { return QSize(diameter, diameter); }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString _icon;
  ColorRole _color;
};

}  // namespace zelmor
