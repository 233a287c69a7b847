#pragma once

#include <QWidget>
#include <functional>

namespace zelmor {

// A round icon: a circle in the colour at 0.2 (dark) or 0.12 (light) opacity and the icon at 0.6
// of the diameter in the colour, which is read at paint time.
class TintIcon : public QWidget {
  Q_OBJECT

public:
  TintIcon(const QString& icon, std::function<QColor()> color, int size, QWidget* parent = nullptr);

  QSize sizeHint() const override { return QSize(_size, _size); }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString _icon;
  std::function<QColor()> _color;
  int _size;
};

}  // namespace zelmor
