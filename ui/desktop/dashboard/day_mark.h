#pragma once

#include <QWidget>

namespace zelmor {

// One day of the week card: a 22-pixel circle, amber with a white check when the day was
// protected, else plain; the day's initial below it.
class DayMark : public QWidget {
  Q_OBJECT

public:
  DayMark(const QString& initial, bool protectedDay, QWidget* parent = nullptr);

  bool isProtectedDay() const { return _protected; }
  QString initial() const { return _initial; }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString _initial;
  bool _protected;
};

}  // namespace zelmor
