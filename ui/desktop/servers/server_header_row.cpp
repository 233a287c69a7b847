/*
 * Divides a row's width into the table's columns and paints the titles over them. columns() is a
 * static function of the box alone, so whoever passes a box of the same left edge and width gets
 * the same column edges. paintEvent() applies it to the widget's rectangle less sidePadding on
 * both sides.
 */
#include "ui/desktop/servers/server_header_row.h"

#include <QFontMetricsF>
#include <QPainter>

#include "l10n/l10n.h"
#include "ui/desktop/kit/ds.h"
#include "ui/palette.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

// Each width is the share over the total, 8.1. A box 810 wide gives 300, 120, 180, 160 and 50,
// starting at 0, 300, 420, 600 and 760 from its left edge.
std::array<QRectF, 5> ServerHeaderRow::columns(const QRectF& box) {
  static constexpr std::array<qreal, 5> shares{3.0, 1.2, 1.8, 1.6, 0.5};
  qreal total = 0;
  for (const qreal share : shares)
    total += share;
  std::array<QRectF, 5> boxes;
  qreal x = box.left();
  for (std::size_t i = 0; i < shares.size(); ++i) {
    const qreal width = box.width() * shares[i] / total;
    boxes[i] = QRectF(x, box.top(), width, box.height());
    x += width;
  }
  return boxes;
}

ServerHeaderRow::ServerHeaderRow(ServerSort sort, QWidget* parent) : QWidget(parent), _sort(sort) {
  setFixedHeight(rowHeight);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAccessibleName(QStringList{L10n::desktopServersCity(), L10n::desktopServersPing(),
                                L10n::desktopServersLoad(), L10n::desktopServersModes()}
                        .join(QStringLiteral(" · ")));
}

void ServerHeaderRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const TextStyle style = DS::captionStrong();
  const QFont font = style.font();
  painter.setFont(font);
  const QFontMetricsF metrics(font);
  const QColor colour = style.color.value_or(Palette::textSecondary());
  const auto boxes = columns(QRectF(rect()).adjusted(sidePadding, 0, -sidePadding, 0));
  const std::array<QString, 4> titles{L10n::desktopServersCity(), L10n::desktopServersPing(),
                                      L10n::desktopServersLoad(), L10n::desktopServersModes()};
  // The Column values index both arrays, so the titles must keep that order. The loop stops at
  // modes because the last column, end, has a box but no title.
  for (int column = city; column <= modes; ++column) {
    const QRectF box = boxes[static_cast<std::size_t>(column)];
    // The 16 leaves room for the arrow: in a column 120 wide the title ends by 104, and the arrow
    // runs from at most 106 to 118.
    const QString shown =
        metrics.elidedText(titles[static_cast<std::size_t>(column)], Qt::ElideRight, box.width() - 16);
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignVCenter | Qt::AlignLeading, shown);
    const bool sorted =
        (column == ping && _sort == ServerSort::ping) || (column == load && _sort == ServerSort::load);
    if (sorted) {
      const qreal x = box.left() + metrics.horizontalAdvance(shown) + 2;
      MaterialIcon::paint(painter, QStringLiteral("arrow_downward"), QRectF(x, box.center().y() - 6, 12, 12),
                          colour);
    }
  }
}

}  // namespace zelmor
