/*
 * Builds the mode card with empty texts and fills them in `refresh`, which runs at the end of
 * construction, on each controller change and on a language change. The caption comes from
 * `modeCaptionOf`, so it reads the stored mode as well as the tunnel's state. The picker listens
 * to the controller on its own and is not refreshed from here.
 */
#include "ui/desktop/home/mode_panel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/vpn/connection_controller.h"
#include "l10n/l10n.h"
#include "ui/desktop/home/home_state.h"
#include "ui/desktop/home/mode_segmented.h"
#include "ui/desktop/kit/d_card.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/styled_text.h"

namespace zelmor {

ModePanel::ModePanel(ConnectionController& controller, QWidget* parent)
    : QWidget(parent), _controller(controller) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* heading = new QHBoxLayout;
  heading->setSpacing(12);
  _heading = new StyledText({}, [] { return DS::section(); });
  // A fixed policy holds the heading at its size hint, so a long caption can't squeeze it.
  _heading->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  _caption = new StyledText({}, [] { return DS::caption(); });
  heading->addWidget(_heading);
  // The caption keeps to the end and gives way (with an ellipsis) before the heading does.
  heading->addStretch(1);
  heading->addWidget(_caption);
  column->addLayout(heading);
  _picker = new ModeSegmented(_controller);
  column->addWidget(_picker);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new DCard(body, QMargins(16, 12, 16, 14)));
  connect(&_controller, &ConnectionController::changed, this, [this] { refresh(); });
  // Must follow the creation of both texts, as it writes to them.
  refresh();
}

QString ModePanel::caption() const {
  return _caption->text();
}

void ModePanel::refresh() {
  _heading->setText(L10n::desktopHomeMode());
  _caption->setText(modeCaptionOf(_controller));
}

void ModePanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) refresh();
  QWidget::changeEvent(event);
}

}  // namespace zelmor
