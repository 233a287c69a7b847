#pragma once

#include <QWidget>

namespace zelmor {

// The five achievements with the count earned, spread over the width. Read when built.
class Achievements : public QWidget {
  Q_OBJECT

public:
  explicit Achievements(QWidget* parent = nullptr);
};

}  // namespace zelmor
