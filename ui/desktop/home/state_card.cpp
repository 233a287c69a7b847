/*
 * Gives the state cards their shared parts: a language change runs the card's own refresh(), and
 * two factories make the pieces of a warning heading.
 */
#include "ui/desktop/home/state_card.h"

#include <QEvent>

#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/desktop/kit/tint_icon.h"
#include "ui/palette.h"

namespace zelmor {

void StateCard::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) refresh();
  QWidget::changeEvent(event);
}

QWidget* StateCard::warningIcon() {
  // Returned without a parent; the card that lays it out takes ownership.
  return new TintIcon(
      QStringLiteral("warning"), [] { return Palette::red(); }, 26);
}

StyledText* StateCard::warningTitle() {
  return new StyledText({}, [] {
    TextStyle style = DS::body();
    style.weight = 600;
    style.color = Palette::coralText();
    return style;
  });
}

}  // namespace zelmor
