#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

namespace zelmor {

// A bare Material icon of a fixed size, in a colour read at paint time.
class Glyph : public QWidget {
  Q_OBJECT

public:
  Glyph(const QString& icon, int size, std::function<QColor()> color, QWidget* parent = nullptr);

  QString icon() const { return _icon; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString _icon;
  std::function<QColor()> _color;
};

}  // namespace zelmor
