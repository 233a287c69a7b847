/*
 * Builds one list row by laying out its content and handing it to the hover tile it derives from.
 * The caller's options are first turned into tile options for the base class, then the row fills a
 * horizontal layout with tile, title and count, and ends it with the caller's control or a
 * chevron. Title, count and control are also kept in members for the accessors. The row has no
 * setters for them, so a changed count needs a new row.
 */
#include "ui/desktop/exclusions/exclusion_list_row.h"

#include <QHBoxLayout>
#include <QPainter>

#include "ui/desktop/exclusions/tinted_tile.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/palette.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

namespace {

// The default end of a row: a chevron pointing into the detail, in the tertiary colour.
class Chevron : public QWidget {
public:
  explicit Chevron(QWidget* parent) : QWidget(parent) { setFixedSize(18, 18); }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    MaterialIcon::paint(painter,
                        layoutDirection() == Qt::RightToLeft ? QStringLiteral("chevron_left")
                                                             : QStringLiteral("chevron_right"),
                        QRectF(rect()), Palette::textTertiary());
  }
};

// A free function because its result goes to the base class constructor, which runs before the
// row's own members exist.
HoverTile::Options tileOptions(const ExclusionListRow::Options& options) {
  HoverTile::Options tile;
  tile.onTap = options.onTap;
  tile.selected = options.selected;
  tile.radius = 8;
  tile.padding = QMargins(8, 6, 10, 6);
  return tile;
}

}  // namespace

ExclusionListRow::ExclusionListRow(Options options, QWidget* parent)
    : HoverTile(tileOptions(options), parent),
      _title(options.title),
      _count(options.count),
      _trailing(options.trailing) {
  setFixedHeight(rowHeight);
  setAccessibleName(options.title + QStringLiteral(" · ") + options.count);
  auto* content = new QWidget(this);
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  row->addWidget(new TintedTile(26, options.icon, {}, content));
  row->addWidget(new StyledText(
                     options.title,
                     [] {
                       return TextStyle{13, 500, 1.4, Palette::ink()};
                     },
                     content),
                 1);
  auto* count = new StyledText(options.count, DS::caption, content);
  count->setObjectName(QStringLiteral("count"));
  row->addWidget(count);
  // The control may come without a parent, so it is moved under the content before the layout
  // takes it.
  if (_trailing) {
    _trailing->setParent(content);
    row->addWidget(_trailing);
  } else {
    row->addWidget(new Chevron(content));
  }
  setContent(content);
}

}  // namespace zelmor
