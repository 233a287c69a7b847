#pragma once

#include <QAbstractButton>

namespace zelmor {

// The theme's filled button: a stadium (semicircular ends, no border line) at least 56 high that
// stretches to the width it is given, in `accent` with its label in pure white, Poppins 17 at
// weight 600. Disabled it shows `ink` at 12 % with the label at 38 %; hover, press and keyboard
// focus lay a veil of the label colour over it.
class FilledButton : public QAbstractButton {
  Q_OBJECT

public:
  static constexpr int minimumHeight = 56;
  static constexpr int horizontalPadding = 24;

  explicit FilledButton(const QString& text, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  static QFont labelFont();

protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace zelmor
