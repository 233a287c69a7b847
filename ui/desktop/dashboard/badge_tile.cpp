/*
 * Stacks a round badge over its caption, fixed to the earned state passed in at construction.
 */
#include "ui/desktop/dashboard/badge_tile.h"

#include <QVBoxLayout>

#include "ui/desktop/dashboard/square_badge.h"
#include "ui/desktop/kit/wrapped_text.h"
#include "ui/palette.h"

namespace zelmor {

BadgeTile::BadgeTile(const dashboard_facts::Badge& badge, QWidget* parent)
    : QWidget(parent), _earned(badge.earned) {
  setFixedWidth(tileWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  // Both forms share the same measures, so earning a badge doesn't shift the row. The badge's own
  // icon and colour are used only when it is earned.
  auto* circle = badge.earned ? new SquareBadge(badge.icon, badge.color, 42, 21, 20)
                              : new SquareBadge(QStringLiteral("lock"), &Palette::elevated, 42, 21, 20,
                                                &Palette::textTertiary);
  column->addWidget(circle, 0, Qt::AlignHCenter);
  column->addWidget(new WrappedText(
      badge.text,
      [] {
        return TextStyle{10, 400, 1.45, Palette::textSecondary()};
      },
      2, Qt::AlignHCenter));
  // Takes up spare height, so circles stay level beside tiles with a longer caption.
  column->addStretch(1);
  setAccessibleName(badge.text);
}

}  // namespace zelmor
