#pragma once

#include <qcoro/qcorotask.h>
#include <QVariant>
#include <chrono>
#include <optional>

class QWidget;

namespace zelmor {

class DesktopOverlay;

// The one dialog frame of the main window: `content` on a centred card exactly `width` wide and at
// most the window's height minus `heightMargin` high, over the dimmed window. It opens and closes in
// `fadeTime`, fading in while it grows from `scaleFrom` to full size. The content closes it through
// `closeDesktopDialog`; Esc closes it without a value, a click on the dim does nothing.
namespace desktop_dialog {
inline constexpr std::chrono::milliseconds fadeTime{180};
inline constexpr double scaleFrom = 0.97;
inline constexpr int heightMargin = 80;
inline constexpr int radius = 16;
}  // namespace desktop_dialog

// Opens the frame over the window of `context` and gives back the overlay that holds it. The
// content takes the focus when it accepts it, else its first widget that Tab reaches does.
DesktopOverlay* openDesktopDialog(QWidget* context, QWidget* content, int width);

// The value the dialog closed with; none when it closed without one.
QCoro::Task<std::optional<QVariant>> showDesktopDialogValue(QWidget* context, QWidget* content, int width);

template <typename T>
QCoro::Task<std::optional<T>> showDesktopDialog(QWidget* context, QWidget* content, int width) {
  const std::optional<QVariant> value = co_await showDesktopDialogValue(context, content, width);
  if (!value || !value->canConvert<T>()) co_return std::nullopt;
  co_return value->value<T>();
}

// Closes the dialog that holds `inside` with the value, or without one; nothing outside a dialog.
void closeDesktopDialog(const QWidget* inside, std::optional<QVariant> value = std::nullopt);

}  // namespace zelmor
