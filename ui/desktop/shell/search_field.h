#pragma once

#include "ui/desktop/kit/hover_tile.h"

namespace zelmor {

// The search field of a page header: a 280 × 34 box with a hairline border (its background at 0.7
// unless hovered), a search icon, the placeholder and a "Ctrl+K" key cap. It types nothing: a tap
// opens the command palette.
class SearchField : public HoverTile {
  Q_OBJECT

public:
  static constexpr QSize boxSize{280, 34};

  explicit SearchField(QWidget* parent = nullptr);

  QSize sizeHint() const override { return boxSize; }
  QSize minimumSizeHint() const override { return boxSize; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
};

}  // namespace zelmor
