#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

namespace zelmor {

// A row of the done step's card: a 30-pixel tinted icon, the title (13) with an optional note
// below in caption text, and a trailing control; 8 above and below.
class DoneRow : public QWidget {
  Q_OBJECT

public:
  static constexpr int iconSize = 30;

  DoneRow(const QString& icon, std::function<QColor()> colour, const QString& title, const QString& note,
          QWidget* trailing, QWidget* parent = nullptr);

  QWidget* trailing() const { return _trailing; }
  // Puts another trailing control in place of the one shown; the old one goes.
  void setTrailing(QWidget* trailing);

private:
  QWidget* _trailing;
};

}  // namespace zelmor
