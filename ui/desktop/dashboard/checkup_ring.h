#pragma once

#include <QWidget>

namespace zelmor {

// A 38-pixel progress ring (stroke 4) with the percentage in its centre.
class CheckupRing : public QWidget {
  Q_OBJECT

public:
  static constexpr int diameter = 38;

  CheckupRing(int done, int total, QWidget* parent = nullptr);

  QString label() const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  int _done;
  int _total;
};

}  // namespace zelmor
