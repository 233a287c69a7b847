#pragma once

#include <QWidget>

namespace zelmor {

// This week's protection: the streak with its flame, a caption, a mark per day from Monday to
// Sunday, and the weekly goal. Read from the statistics when built.
class WeekCard : public QWidget {
  Q_OBJECT

public:
  explicit WeekCard(QWidget* parent = nullptr);
};

}  // namespace zelmor
