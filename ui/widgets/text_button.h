#pragma once

#include <QAbstractButton>

namespace zelmor {

// A button that is only its label: Poppins 14 at weight 600 in `accent`, underlined while the
// pointer is over it or it has keyboard focus.
class TextButton : public QAbstractButton {
  Q_OBJECT

public:
  explicit TextButton(const QString& text, QWidget* parent = nullptr);

  static QFont labelFont();
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace zelmor
