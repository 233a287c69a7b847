#pragma once

#include <optional>

#include "ui/desktop/desktop_page.h"
#include "ui/desktop/kit/hover_tile.h"
#include "ui/widgets/tween.h"

namespace zelmor {

// One page of the navigation pane, 35 high: an accent bar at the start edge that fades in over
// 150 ms when the page is selected (and out when not), the page's icon (accent when selected), its
// title (semi-bold when selected) and, on the servers item, the number of servers in the catalogue
// once it holds any, read when the item is rebuilt. A tap shows the page.
class NavItem : public HoverTile {
  Q_OBJECT

public:
  static constexpr int itemHeight = 35;
  static constexpr Clock::Duration barFade = std::chrono::milliseconds(150);

  NavItem(DesktopPage page, bool selected, QWidget* parent = nullptr);

  DesktopPage page() const { return _page; }
  // Takes the selection and reads the texts and the servers count again.
  void rebuild(bool selected);
  // The count shown at the end; none when none is shown.
  std::optional<int> count() const { return _count; }
  QString title() const { return _title; }
  // The accent bar's opacity now.
  qreal barOpacity() const { return _bar.value(); }

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  static QColor selectedLook();

  DesktopPage _page;
  QString _title;
  std::optional<int> _count;
  Tween _bar;
};

}  // namespace zelmor
