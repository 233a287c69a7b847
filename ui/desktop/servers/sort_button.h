#pragma once

#include <QAbstractButton>

namespace zelmor {

// The servers page's sort control: the current order's title and a down arrow, on a faint pill
// while hovered. The page opens the order menu on its click.
class SortButton : public QAbstractButton {
  Q_OBJECT

public:
  static constexpr int buttonHeight = 32;

  explicit SortButton(const QString& label, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  bool _hovered = false;
};

}  // namespace zelmor
