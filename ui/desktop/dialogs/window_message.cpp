/*
 * Puts a self-deleting child widget on the window and keeps it near the lower edge. Showing a
 * message first marks older ones for deletion, then creates the new one, whose constructor starts
 * watching the window, takes its position and starts the timer that ends it.
 */
#include "ui/desktop/dialogs/window_message.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "ui/desktop/kit/ds.h"
#include "ui/palette.h"

namespace zelmor {

namespace {
constexpr int padX = 16;
constexpr int boxHeight = 36;
constexpr int fromBottom = 32;
}  // namespace

WindowMessage* WindowMessage::show(QWidget* context, const QString& text) {
  QWidget* window = context->window();
  // The search runs before the new message exists, so it can't find that one. `deleteLater` leaves
  // the deletion to the event loop.
  for (WindowMessage* older : window->findChildren<WindowMessage*>(Qt::FindDirectChildrenOnly))
    older->deleteLater();
  auto* message = new WindowMessage(window, text);
  // The static `show` hides the one of QWidget, hence the qualified call. A child added to a
  // window that is already visible stays hidden until it is shown.
  message->QWidget::show();
  message->raise();
  return message;
}

WindowMessage::WindowMessage(QWidget* window, const QString& text)
    : QWidget(window), _text(text), _timer([this] { deleteLater(); }) {
  setObjectName(QStringLiteral("windowMessage"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAccessibleName(text);
  window->installEventFilter(this);
  place();
  _timer.start(shownFor);
}

void WindowMessage::place() {
  const QWidget* window = parentWidget();
  const qreal textWidth = QFontMetricsF(DS::body().font()).horizontalAdvance(_text);
  // In a window 400 wide a text of 100 gives a box of 132, and a long text is held at 368, which
  // leaves 16 free on each side.
  const int width = std::min(window->width() - 32, static_cast<int>(std::ceil(textWidth)) + 2 * padX);
  setGeometry((window->width() - width) / 2, window->height() - fromBottom - boxHeight, width, boxHeight);
}

bool WindowMessage::eventFilter(QObject* watched, QEvent* event) {
  // The resize is only watched: the base filter returns false, so the window still handles it.
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

void WindowMessage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Palette::toast());
  painter.drawRoundedRect(QRectF(rect()), boxHeight / 2.0, boxHeight / 2.0);
  TextStyle style = DS::body();
  painter.setFont(style.font());
  painter.setPen(Qt::white);
  const QRectF box = QRectF(rect()).adjusted(padX, 0, -padX, 0);
  painter.drawText(box, Qt::AlignCenter,
                   QFontMetricsF(style.font()).elidedText(_text, Qt::ElideRight, box.width()));
}

}  // namespace zelmor
