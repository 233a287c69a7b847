#pragma once

#include <functional>

#include "ui/desktop/kit/hover_tile.h"
#include "ui/widgets/tween.h"

namespace zelmor {

// A card of the consent step that the user ticks: a hover tile (radius 14) with a round accent
// icon, the content and a 24-pixel round box at the end, filled with the accent and a white check
// while ticked, else a muted ring (the box changes over 140 ms). A click anywhere on it, or Space
// while it has the focus, runs the toggle action; the caller sets the new flag. It takes the focus
// by Tab, so the consent runs by keyboard.
class CheckCard : public HoverTile {
  Q_OBJECT

public:
  static constexpr int box = 24;
  static constexpr int iconSize = 32;
  static constexpr qreal tileRadius = 14;
  static constexpr Clock::Duration boxChange{140};

  CheckCard(const QString& icon, bool ticked, std::function<void()> onToggle, QWidget* body,
            QWidget* parent = nullptr);

  bool isTicked() const { return _ticked; }
  void setTicked(bool ticked);
  // How far the box shows ticked now, 0 to 1.
  qreal tickedLook() const { return _look.value(); }
  QWidget* body() const { return _body; }
  // The box's rectangle in the card.
  QRectF boxRect() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  std::function<void()> _onToggle;
  QWidget* _body;
  bool _ticked;
  Tween _look;
};

}  // namespace zelmor
