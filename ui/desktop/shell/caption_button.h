#pragma once

#include <QAbstractButton>
#include <functional>

namespace zelmor {

// One window button of the title bar, 46 × 40: an ink icon on nothing; hovered, the ink at 0.06
// behind it, or for the danger button (close) red 0xFFC42B1C behind a white icon.
class CaptionButton : public QAbstractButton {
  Q_OBJECT

public:
  static constexpr QSize buttonSize{46, 40};
  static constexpr QRgb dangerRed = 0xFFC42B1C;

  CaptionButton(const QString& icon, std::function<void()> onTap, bool danger, int iconSize,
                QWidget* parent = nullptr);

  QString iconName() const { return _icon; }
  bool isDanger() const { return _danger; }
  int iconSize() const { return _iconSize; }
  bool isHovered() const { return _hovered; }
  // What is painted now.
  QColor background() const;
  QColor iconColor() const;

  QSize sizeHint() const override { return buttonSize; }
  QSize minimumSizeHint() const override { return buttonSize; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  QString _icon;
  bool _danger;
  int _iconSize;
  bool _hovered = false;
};

}  // namespace zelmor
