#pragma once

#include <QWidget>

namespace zelmor {

// A row of the connection step that shows one thing everyone can see: a tinted row (radius 10)
// with a 28-pixel tinted icon, the label in small caption text above the value, and an eye in the
// danger colour at the end.
class ExposedRow : public QWidget {
  Q_OBJECT

public:
  static constexpr int rowHeight = 48;

  ExposedRow(const QString& icon, const QString& label, const QString& value, QWidget* parent = nullptr);

  QString label() const { return _label; }
  QString value() const { return _value; }

  QSize sizeHint() const override { return QSize(300, rowHeight); }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString _icon;
  QString _label;
  QString _value;
};

}  // namespace zelmor
