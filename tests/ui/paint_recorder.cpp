/*
 * Implements the recorder as a paint engine that rasterises nothing. QPainter calls the engine,
 * which turns polygons and rectangles into paths and sends them through drawPath, where the
 * painter's current state is stored beside the geometry. Pixmaps take the same kind of route
 * through drawImage into the list of images. The device itself only reports its size, a 96 dpi
 * resolution and a pixel ratio of 1.
 */
#include "tests/ui/paint_recorder.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>

namespace zelmor::testing {

class PaintRecorder::Engine : public QPaintEngine {
public:
  // Claiming all features keeps QPainter from emulating what an engine lacks, which would change
  // the shapes before they arrive.
  explicit Engine(PaintRecorder& device) : QPaintEngine(QPaintEngine::AllFeatures), _device(device) {}

  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  // Nothing to track: drawPath and drawImage read the state from the painter at the moment of
  // drawing.
  void updateState(const QPaintEngineState&) override {}
  Type type() const override { return QPaintEngine::User; }

  void drawPath(const QPainterPath& path) override {
    const QPainter& p = *painter();
    _device._shapes.push_back(
        Shape{path, p.combinedTransform(), p.pen(), p.brush(), p.opacity(), p.hasClipping()});
  }
  void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
    QPainterPath path;
    path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
    path.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
    // A polyline stays open; the other modes describe closed outlines, and addPolygon does not
    // close them.
    if (mode != PolylineMode) path.closeSubpath();
    drawPath(path);
  }
  void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override {
    QPolygonF polygon;
    for (int i = 0; i < count; ++i)
      polygon.append(points[i]);
    drawPolygon(polygon.constData(), count, mode);
  }
  void drawRects(const QRectF* rects, int count) override {
    for (int i = 0; i < count; ++i) {
      QPainterPath path;
      path.addRect(rects[i]);
      drawPath(path);
    }
  }
  void drawPixmap(const QRectF& target, const QPixmap& pixmap, const QRectF& source) override {
    drawImage(target, pixmap.toImage(), source, Qt::AutoColor);
  }
  void drawImage(const QRectF& target, const QImage& image, const QRectF&,
                 Qt::ImageConversionFlags) override {
    // The whole source image is kept, even when only a part of it is drawn.
    _device._images.push_back(Image{painter()->combinedTransform().mapRect(target), image});
  }

private:
  PaintRecorder& _device;
};

PaintRecorder::PaintRecorder(QSize size) : _size(size), _engine(std::make_unique<Engine>(*this)) {}

// Defined here because destroying the unique_ptr needs the complete Engine type.
PaintRecorder::~PaintRecorder() = default;

QPaintEngine* PaintRecorder::paintEngine() const {
  return _engine.get();
}

int PaintRecorder::metric(PaintDeviceMetric metric) const {
  switch (metric) {
    case PdmWidth:
      return _size.width();
    case PdmHeight:
      return _size.height();
    case PdmWidthMM:
      // 96 dots an inch of 25.4 mm: 960 pixels make 254 mm.
      return _size.width() * 254 / 960;
    case PdmHeightMM:
      return _size.height() * 254 / 960;
    case PdmNumColors:
      return 0;
    case PdmDepth:
      return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
      return 96;
    case PdmDevicePixelRatio:
      return 1;
    case PdmDevicePixelRatioScaled:
      return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
  }
  return 0;
}

}  // namespace zelmor::testing
