#pragma once

#include <QWidget>
#include <functional>

namespace zelmor {

class StyledText;

// A settings card row at least 64 high with 4 below it: an optional icon, the title with an
// optional hint below, and the trailing view. Highlighted it lies on `accentTint` with an accent
// border. With an action the whole row runs it and shows the hand; without one it is inert.
class SettingRow : public QWidget {
  Q_OBJECT

public:
  static constexpr int minimumRowHeight = 64;
  static constexpr int spaceBelow = 4;

  struct Options {
    QString title;
    QString hint;  // empty: none
    QWidget* trailing = nullptr;
    QWidget* icon = nullptr;
    bool highlighted = false;
    std::function<void()> onTap;
  };

  explicit SettingRow(Options options, QWidget* parent = nullptr);

  bool isHighlighted() const { return _options.highlighted; }
  // The card's rectangle (the row without the space below).
  QRectF cardRect() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  Options _options;
  bool _pressed = false;
};

}  // namespace zelmor
