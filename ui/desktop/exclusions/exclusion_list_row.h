#pragma once

#include <functional>

#include "ui/desktop/kit/hover_tile.h"

namespace zelmor {

// A row of the exclusions page's list: a small green tile with the icon, the title, the count in
// caption style, then its trailing control or a chevron. Selected it carries the tile's
// highlight; a tap selects its detail pane.
class ExclusionListRow : public HoverTile {
  Q_OBJECT

public:
  static constexpr int rowHeight = 44;

  struct Options {
    QString icon;
    QString title;
    QString count;
    bool selected = false;
    std::function<void()> onTap;
    QWidget* trailing = nullptr;  // none: a chevron
  };

  explicit ExclusionListRow(Options options, QWidget* parent = nullptr);

  QString title() const { return _title; }
  QString count() const { return _count; }
  QWidget* trailing() const { return _trailing; }

private:
  QString _title;
  QString _count;
  QWidget* _trailing;
};

}  // namespace zelmor
