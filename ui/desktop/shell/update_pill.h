#pragma once

#include <functional>

#include "ui/desktop/kit/hover_tile.h"

namespace zelmor {

// The app update's pill in the title bar, in the accent colour: "ready · restart" with an update
// icon, whose tap installs the update; while downloading or installing a small ring of the
// progress and the state's text, with no tap action. It takes no room when no update is under
// way (none, available, failed) or when an update is required (its own screen shows instead).
// It follows the updater's change counter.
class UpdatePill : public HoverTile {
  Q_OBJECT

public:
  static constexpr int pillHeight = 28;
  static constexpr qreal radius = 14;

  explicit UpdatePill(std::function<void()> onUpdate, QWidget* parent = nullptr);

  // Whether it shows anything.
  bool isShown() const { return !_text.isEmpty(); }
  QString text() const { return _text; }
  bool isTappable() const;
  // Installs the update when it is ready; nothing otherwise.
  void tap();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void refresh();

  std::function<void()> _onUpdate;
  QString _text;
};

}  // namespace zelmor
