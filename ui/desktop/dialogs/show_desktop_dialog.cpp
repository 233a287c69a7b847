/*
 * Wraps the content in a card, puts the card in an overlay and opens it. The awaiting form then
 * suspends on the overlay's `closed` task, which ends with the value that `closeDesktopDialog`
 * gave to `finish`.
 */
#include "ui/desktop/dialogs/show_desktop_dialog.h"

#include <QWidget>
#include <algorithm>

#include "ui/desktop/dialogs/desktop_overlay.h"
#include "ui/desktop/dialogs/dialog_panel.h"

namespace zelmor {

DesktopOverlay* openDesktopDialog(QWidget* context, QWidget* content, int width) {
  auto* panel = new DialogPanel(content, desktop_dialog::radius);
  // In an area 800 high the cap is 720, and a card 300 high starts 250 below the top. An area
  // lower than the margin gives a cap of 0 instead of a negative height.
  const auto placement = [width](const QRect& area, const DialogPanel& card) {
    const int cap = std::max(0, area.height() - desktop_dialog::heightMargin);
    const int height = std::min(card.contentHeightFor(width), cap);
    return QRect(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2, width,
                 height);
  };
  auto* overlay =
      new DesktopOverlay(context, panel, {desktop_dialog::fadeTime, desktop_dialog::scaleFrom}, placement);
  overlay->open(content->focusPolicy() != Qt::NoFocus ? content : nullptr);
  return overlay;
}

QCoro::Task<std::optional<QVariant>> showDesktopDialogValue(QWidget* context, QWidget* content, int width) {
  DesktopOverlay* overlay = openDesktopDialog(context, content, width);
  co_return co_await overlay->closed();
}

void closeDesktopDialog(const QWidget* inside, std::optional<QVariant> value) {
  if (DesktopOverlay* overlay = DesktopOverlay::of(inside)) overlay->finish(std::move(value));
}

}  // namespace zelmor
