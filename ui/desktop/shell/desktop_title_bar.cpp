/*
 * Lays out the bar and turns mouse presses into window moves. The bar filters the events of its
 * drag area and passes them to DesktopWindow, while the pill and the window buttons lie outside
 * that area and get their clicks as usual.
 */
#include "ui/desktop/shell/desktop_title_bar.h"

#include <QHBoxLayout>
#include <QMouseEvent>

#include "ui/desktop/kit/styled_text.h"
#include "ui/desktop/shell/update_pill.h"
#include "ui/desktop/shell/window_buttons.h"
#include "ui/desktop/system/desktop_window.h"
#include "ui/palette.h"
#include "ui/widgets/mascot.h"

namespace zelmor {

namespace {

// Given to the word as a function, not as a value, because the ink colour depends on the theme.
TextStyle brandStyle() {
  return {13, 600, 1.2, Palette::ink()};
}

}  // namespace

DesktopTitleBar::DesktopTitleBar(std::function<void()> onUpdate, QWidget* parent)
    : QWidget(parent),
      _drag(new QWidget(this)),
      _pill(new UpdatePill(std::move(onUpdate), this)),
      _buttons(new WindowButtons(true, this)) {
  setObjectName(QStringLiteral("desktopTitleBar"));
  setFixedHeight(barHeight);
  _drag->setObjectName(QStringLiteral("titleDragArea"));
  auto* brand = new QHBoxLayout(_drag);
  brand->setContentsMargins(14, 0, 0, 0);
  brand->setSpacing(10);
  auto* mascot = new Mascot(MascotMood::happy, false, _drag);
  mascot->setFixedSize(18, 18);
  // Presses on the mascot and the word move the window too.
  mascot->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* word = new StyledText(QStringLiteral("Zelmor"), &brandStyle, _drag);
  word->setAttribute(Qt::WA_TransparentForMouseEvents);
  brand->addWidget(mascot, 0, Qt::AlignVCenter);
  brand->addWidget(word, 0, Qt::AlignVCenter);
  brand->addStretch(1);
  _drag->installEventFilter(this);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // The drag area takes all the width that the pill and the buttons leave.
  row->addWidget(_drag, 1);
  row->addWidget(_pill, 0, Qt::AlignVCenter);
  row->addSpacing(8);
  row->addWidget(_buttons, 0, Qt::AlignTop);
}

bool DesktopTitleBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched != _drag) return false;
  // Qt sends a press before the double click, so a drag has already been started by the time this
  // toggles the window. The second press arrives as this event and not as another
  // MouseButtonPress.
  if (event->type() == QEvent::MouseButtonDblClick) {
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
    DesktopWindow::instance().toggleMaximize();
    // True ends the event here; other buttons and event types return false and reach the drag
    // area.
    return true;
  }
  if (event->type() == QEvent::MouseButtonPress) {
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
    DesktopWindow::instance().startDragging();
    return true;
  }
  return false;
}

}  // namespace zelmor
