#include "ui/desktop/home/state_card.h"

#include <QEvent>

namespace zelmor {

void StateCard::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) refresh();
  QWidget::changeEvent(event);
}

}  // namespace zelmor
