/*
 * Renders all frames of a drawing first, then adds up their sizes and paints them in a row with
 * captions. Nothing is painted until every frame has succeeded, so a failure costs no half-made
 * sheet.
 */
#include "tools/zelmor-gallery/sheet.h"

#include <QFont>
#include <QPainter>
#include <algorithm>

#include "tools/zelmor-gallery/drawing_renderer.h"
#include "ui/fonts.h"
#include "ui/palette.h"

namespace zelmor::gallery {

namespace {
constexpr int padding = 24;
constexpr int gap = 24;
constexpr int captionHeight = 28;
}  // namespace

QImage Sheet::render(const Drawing& drawing, double scale, QStringList* errors) {
  QList<QImage> frames;
  QStringList captions;
  for (const auto& [caption, keys] : drawing.sheet) {
    FrameOptions options;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
      options.set(it.key(), it.value());
    options.parse({});  // reads t when the frame names one
    const QImage frame = DrawingRenderer::render(drawing, options);
    // The first failure ends the work: its errors replace what the caller's list held, and frames
    // already made are dropped.
    if (frame.isNull()) {
      *errors = options.errors();
      return {};
    }
    frames.append(frame);
    captions.append(caption);
  }
  // Sizes are in logical pixels, rounded up. Two frames of 480 × 600 give 24 + 2 × (480 + 24) =
  // 1032 wide; the height becomes 600 + 48 + 28 = 676.
  int width = padding;
  int height = 0;
  for (const QImage& frame : frames) {
    const QSizeF size = frame.deviceIndependentSize();
    width += static_cast<int>(std::ceil(size.width())) + gap;
    height = std::max(height, static_cast<int>(std::ceil(size.height())));
  }
  // Swaps the gap counted after the last frame for the right padding.
  width += padding - gap;
  height += 2 * padding + captionHeight;

  // Only the pixel size is scaled; with the ratio set below, painting stays in logical units. At
  // scale 2, 1032 × 676 becomes 2064 × 1352 pixels.
  QImage sheet((QSizeF(width, height) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
  sheet.setDevicePixelRatio(scale);
  sheet.fill(Palette::screen());
  QPainter painter(&sheet);
  painter.setRenderHint(QPainter::Antialiasing);
  QFont font(Fonts::textFamily());
  font.setPixelSize(12);
  painter.setFont(font);
  painter.setPen(Palette::textSecondary());
  int x = padding;
  for (qsizetype i = 0; i < frames.size(); ++i) {
    const QSizeF size = frames[i].deviceIndependentSize();
    painter.drawImage(QPointF(x, padding), frames[i]);
    const int frameWidth = static_cast<int>(std::ceil(size.width()));
    painter.drawText(
        QRectF(x - gap / 2, height - padding - captionHeight + 8, frameWidth + gap, captionHeight),
        Qt::AlignHCenter | Qt::AlignTop, captions[i]);
    x += frameWidth + gap;
  }
  return sheet;
}

}  // namespace zelmor::gallery
