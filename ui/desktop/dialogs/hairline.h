#pragma once

#include <QWidget>

namespace zelmor {

// A one-pixel line in `hairline` that takes the width it is given, centred in its height.
class Hairline : public QWidget {
  Q_OBJECT

public:
  explicit Hairline(int height = 1, QWidget* parent = nullptr);

protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace zelmor
