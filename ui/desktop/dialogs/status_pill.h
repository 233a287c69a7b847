#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

namespace zelmor {

// A capsule tinted with its colour at 12 % holding a shield and the text, both in the colour.
class StatusPill : public QWidget {
  Q_OBJECT

public:
  StatusPill(const QString& text, std::function<QColor()> color, QWidget* parent = nullptr);

  QString text() const { return _text; }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString _text;
  std::function<QColor()> _color;
};

}  // namespace zelmor
