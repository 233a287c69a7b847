#pragma once

#include <QWidget>

#include "ui/desktop/command_palette_items.h"

namespace zelmor {

// One row of the command palette: the item's flag, mode tile or icon in a leading area 28 wide,
// its title and (when not empty) its subtitle, and its key cap at the end. Selected it lies on
// `accent` with white texts and an on-accent cap. The pointer moving onto it asks to select it;
// a click runs it.
class CommandPaletteRow : public QWidget {
  Q_OBJECT

public:
  static constexpr int leadingWidth = 28;

  CommandPaletteRow(const PaletteItem& item, bool selected, QWidget* parent = nullptr);

  const PaletteItem& item() const { return _item; }
  bool isSelected() const { return _selected; }
  void setSelected(bool selected);

signals:
  void hovered();
  void clicked();

protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  PaletteItem _item;
  bool _selected;
  bool _pressed = false;
};

}  // namespace zelmor
