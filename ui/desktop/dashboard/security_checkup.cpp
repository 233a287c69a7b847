/*
 * Reads the check-up items once and builds a titled card from them: a progress ring with its texts
 * on top, then a line per item. Ring, progress text and lines all come from that single reading,
 * so they agree with each other. Later changes to the settings show only in a newly built widget.
 */
#include "ui/desktop/dashboard/security_checkup.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "l10n/l10n.h"
#include "ui/desktop/dashboard/checkup_ring.h"
#include "ui/desktop/dashboard/dashboard_facts.h"
#include "ui/desktop/dashboard/square_badge.h"
#include "ui/desktop/kit/d_card.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/group_label.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/palette.h"

namespace zelmor {

SecurityCheckup::SecurityCheckup(QWidget* parent) : QWidget(parent) {
  const auto items = dashboard_facts::checkup();
  const int done =
      static_cast<int>(std::count_if(items.begin(), items.end(), [](const auto& item) { return item.done; }));
  // Taken from the list and not written as a number, so the ring and the progress text follow when
  // items are added or removed.
  const int total = static_cast<int>(items.size());

  // Made without a parent and filled first; it is handed to the card at the end.
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  // Two of four items done give a half ring and 50%.
  top->addWidget(new CheckupRing(done, total));
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  titles->addWidget(new StyledText(L10n::dashboardCheckupTitle(), &DS::section));
  titles->addWidget(new StyledText(L10n::dashboardCheckupProgress(done, total), &DS::caption));
  top->addLayout(titles, 1);
  column->addLayout(top);

  for (const auto& item : items) {
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    // The background is transparent in both cases, so only the icon shows, green when done and
    // muted otherwise. Equal measures keep the item texts aligned whatever their state.
    line->addWidget(item.done
                        ? new SquareBadge(
                              QStringLiteral("check_circle"), [] { return QColor(Qt::transparent); }, 18, 9,
                              18, &Palette::green)
                        : new SquareBadge(
                              QStringLiteral("radio_button_unchecked"),
                              [] { return QColor(Qt::transparent); }, 18, 9, 18, &Palette::textTertiary));
    // The stretch of 1 gives the text all the width left beside the icon.
    line->addWidget(new StyledText(item.text, [] { return TextStyle{12, 400, 1.45, Palette::ink()}; }), 1);
    column->addLayout(line);
  }

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new GroupLabel(L10n::dashboardSectionSecurity()));
  // The card supplies the inner padding of 16, which is why the content's own layout has no
  // margins.
  layout->addWidget(new DCard(content, QMargins(16, 16, 16, 16)));
}

}  // namespace zelmor
