/*
 * Turns a drawing into one image without running an event loop: it makes the widget, puts it in a
 * bare window, runs the drawing's action, steps the clock frame by frame and paints the window.
 * After each step the posted events are sent by hand, so that layouts and updates catch up before
 * the next one.
 */
#include "tools/zelmor-gallery/drawing_renderer.h"

#include <QCoreApplication>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "tools/zelmor-gallery/stepped_clock.h"
#include "ui/widgets/frame_ticker.h"

namespace zelmor::gallery {

namespace {

// Computed from the frame number and not by adding steps, so rounding never builds up: frames 1, 2
// and 3 fall at 17, 33 and 50 ms.
std::chrono::milliseconds frameTime(long long frame) {
  return std::chrono::milliseconds(std::llround(frame * 1000.0 / DrawingRenderer::framesPerSecond));
}

}  // namespace

// The clock is declared first, so it exists before the drawing is made and outlives the canvas,
// which deletes the drawing on return.
QImage DrawingRenderer::render(const Drawing& drawing, FrameOptions& options) {
  SteppedClock clock;
  std::unique_ptr<QWidget> view = drawing.make(options);
  // Checked only after make, because the getters called there are what mark a key as read.
  for (const QString& key : options.unread())
    options.addError(drawing.name + QStringLiteral(" has no key ") + key);
  if (!view || !options.errors().isEmpty()) return {};

  // A plain window holds the drawing, so the drawing's own size rules stay its own.
  QWidget canvas;
  auto* layout = new QVBoxLayout(&canvas);
  layout->setContentsMargins(0, 0, 0, 0);
  // No size limits on the window: the offscreen platform has nothing to pass them to.
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  // Size and flag are read before the layout takes the widget over and may resize it.
  const QSize wanted = view->size();
  const bool sized = view->testAttribute(Qt::WA_Resized);
  // Ownership passes to the canvas, which becomes the parent in addWidget.
  QWidget* drawn = view.release();
  layout->addWidget(drawn);
  canvas.resize(sized ? wanted : canvas.sizeHint());
  canvas.show();
  QCoreApplication::sendPostedEvents();
  if (drawing.act) drawing.act(*drawn);

  // With t = 0.105 the clock goes through 17, 33, 50, 67, 83 and 100 ms, then to 105 instead of
  // 117. With t = 0 it does not move at all.
  if (options.t) {
    const auto end = std::chrono::milliseconds(std::llround(*options.t * 1000));
    for (long long frame = 1; clock.elapsed() < end; ++frame) {
      clock.advanceTo(std::min(frameTime(frame), end));
      QCoreApplication::sendPostedEvents();
    }
  } else {
    for (long long frame = 1; FrameTicker::shared().isRunning() || clock.hasPendingCalls(); ++frame) {
      // 60 s at 60 frames a second ends an endless animation after 3600 frames.
      if (frame > settleLimitSeconds * framesPerSecond) break;
      clock.advanceTo(frameTime(frame));
      QCoreApplication::sendPostedEvents();
    }
  }

  const qreal ratio = canvas.devicePixelRatioF();
  QImage image((QSizeF(canvas.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setDevicePixelRatio(ratio);
  // DrawChildren alone leaves out the window background, so uncovered parts stay transparent.
  canvas.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

}  // namespace zelmor::gallery
