#include "ui/widgets/material_icon.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPathStroker>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>

#include "ui/fonts.h"

namespace zelmor {

namespace {

// Outlines depend only on the name, the size and the weight; a small bounded cache keeps the
// shaping and the outline union out of every paint.
QHash<QString, QPainterPath>& outlines() {
  static QHash<QString, QPainterPath> cache;
  return cache;
}

constexpr qsizetype maxCachedOutlines = 512;

qreal syntheticBoldWidth(qreal size) {
  const qreal f = std::clamp((size - 9.0) / (36.0 - 9.0), 0.0, 1.0);
  return size * (1.0 / 24.0 + f * (1.0 / 32.0 - 1.0 / 24.0));
}

// The ligature shaped into glyphs; nothing when the text falls apart into letters, which is what a
// name without a ligature does.
QPainterPath shapedOutline(const QString& name, qreal size) {
  QFont font(Fonts::iconFamily());
  font.setPixelSize(std::max(1, qRound(size)));
  // The outline is scaled to the exact size below, so hinting must not bend it.
  font.setHintingPreference(QFont::PreferNoHinting);
  QTextLayout layout(name, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  if (runs.size() != 1 || runs.front().glyphIndexes().size() != 1) return {};
  const QGlyphRun& run = runs.front();
  const QRawFont raw = run.rawFont();
  const quint32 glyph = run.glyphIndexes().front();
  if (glyph == 0) return {};
  QPainterPath path = raw.pathForGlyph(glyph);
  // Place the glyph's em box (advance by line height) centred in the square.
  const qreal scale = size / font.pixelSize();
  const qreal advance = raw.advancesForGlyphIndexes(QList<quint32>{glyph}).value(0).x();
  const qreal lineHeight = raw.ascent() + raw.descent();
  QTransform place;
  place.scale(scale, scale);
  place.translate((font.pixelSize() - advance) / 2.0, (font.pixelSize() - lineHeight) / 2.0 + raw.ascent());
  return place.map(path);
}

}  // namespace

QPainterPath MaterialIcon::outline(const QString& name, qreal size, int weight) {
  const bool bold = weight >= 600;
  const QString key = QStringLiteral("%1 %2 %3").arg(name).arg(qRound64(size * 1000)).arg(bold);
  auto& cache = outlines();
  if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;
  QPainterPath path = shapedOutline(name, size);
  if (bold && !path.isEmpty()) {
    QPainterPathStroker stroker;
    stroker.setWidth(syntheticBoldWidth(size));
    stroker.setJoinStyle(Qt::MiterJoin);
    path = path.united(stroker.createStroke(path));
  }
  if (cache.size() >= maxCachedOutlines) cache.clear();
  cache.insert(key, path);
  return path;
}

void MaterialIcon::paint(QPainter& painter, const QString& name, const QRectF& box, const QColor& color,
                         int weight) {
  const qreal size = box.height();
  const QPainterPath path = outline(name, size, weight);
  if (path.isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(box.center().x() - size / 2.0, box.top());
  painter.fillPath(path, color);
  painter.restore();
}

}  // namespace zelmor
