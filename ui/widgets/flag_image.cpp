/*
 * Turns flag files and raw bytes into pictures whose shorter side has the requested pixels, and
 * draws them. decode and asset share readCovering, which checks the claimed size, decodes at the
 * target scale and corrects the result if needed; asset also keeps what it read. pixelRatio gives
 * callers the factor from drawn units to that side.
 */
#include "ui/widgets/flag_image.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/widgets/flag_asset.h"

namespace zelmor {

namespace {

// The tiny subtraction keeps floating-point noise from pushing a whole result up by one. For 64 ×
// 48 and side 40 the factor 0.8333 gives 54 × 40.
QSize coverSize(const QSize& own, int side) {
  const double factor = static_cast<double>(side) / std::min(own.width(), own.height());
  return QSize(std::max(side, static_cast<int>(std::ceil(own.width() * factor - 1e-9))),
               std::max(side, static_cast<int>(std::ceil(own.height() * factor - 1e-9))));
}

QImage readCovering(QIODevice& device, int side) {
  if (side < 1) return {};
  // The limit is checked here against the size the header claims, before anything is decoded:
  // QImageReader's own allocation limit is one setting for the whole process.
  QImageReader reader(&device);
  reader.setDecideFormatFromContent(true);
  const QSize own = reader.size();
  if (!own.isValid() || own.isEmpty()) return {};
  // Doubles keep the product from overflowing an int. 1024 × 1024 is exactly the limit and passes;
  // one more column is refused.
  if (static_cast<double>(own.width()) * own.height() * 4 >
      FlagImage::allocationLimitMegabytes * 1024.0 * 1024.0)
    return {};
  reader.setScaledSize(coverSize(own, side));
  QImage image = reader.read();
  if (image.isNull() || image.width() < 1 || image.height() < 1) return {};
  // The decoded size may differ from the one asked for. A picture that already fits gets its own
  // size back here and is not scaled again.
  const QSize wanted = coverSize(image.size(), side);
  if (image.size() != wanted) image = image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return image;
}

}  // namespace

QImage FlagImage::decode(const QByteArray& bytes, int side) {
  // QBuffer takes a pointer to a non-const array, which must outlive it.
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  return readCovering(buffer, side);
}

QImage FlagImage::asset(const QString& code, int side) {
  if (!flagCodes().contains(code) || side < 1) return {};
  // Seven flags at the few sizes the views use.
  static QHash<QString, QImage> cache;
  const QString key = code + QLatin1Char('@') + QString::number(side);
  const auto held = cache.constFind(key);
  if (held != cache.cend()) return *held;
  QFile file(flagAssetPath(code));
  QImage image;
  if (file.open(QIODevice::ReadOnly)) image = readCovering(file, side);
  if (cache.size() >= 256) cache.clear();
  // A failed read is kept too, as a null image, so that later paints do not open the file again.
  cache.insert(key, image);
  return image;
}

qreal FlagImage::pixelRatio(QPainter& painter) {
  const QPaintEngine* engine = painter.paintEngine();
  const QPaintDevice* device = engine && engine->paintDevice() ? engine->paintDevice() : painter.device();
  return device ? std::max<qreal>(1, device->devicePixelRatioF()) : 1;
}

void FlagImage::paintCovering(QPainter& painter, const QImage& image, const QRectF& box) {
  if (image.isNull()) return;
  const qreal factor = std::min(box.width(), box.height()) / std::min(image.width(), image.height());
  const QSizeF size(image.width() * factor, image.height() * factor);
  // Nothing is clipped here: a 90 × 60 picture in a 40 box becomes 60 × 40 and sticks out by 10 on
  // the left and right, which is left to the caller's clip.
  const QRectF target(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                      size.height());
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, image);
  painter.restore();
}

}  // namespace zelmor
