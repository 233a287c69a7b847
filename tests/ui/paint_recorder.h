#pragma once

#include <QBrush>
#include <QImage>
#include <QPaintDevice>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QTransform>
#include <memory>
#include <vector>

namespace zelmor::testing {

// A paint device that keeps what is drawn on it as shapes instead of pixels, so a test can check
// the geometry a painter draws: each path with the pen, brush, opacity and transform it was drawn
// with. Images (offscreen layers, blurs) are kept by where they land.
class PaintRecorder : public QPaintDevice {
public:
  struct Shape {
    QPainterPath path;  // as the painter was given it
    QTransform transform;
    QPen pen;
    QBrush brush;
    qreal opacity = 1;
    bool clipped = false;

    bool filled() const { return brush.style() != Qt::NoBrush; }
    bool stroked() const { return pen.style() != Qt::NoPen; }
    // The path on the device.
    QPainterPath devicePath() const { return transform.map(path); }
    // The colour of a solid fill, else of the pen.
    QColor color() const { return filled() ? brush.color() : pen.color(); }
  };
  struct Image {
    QRectF target;  // on the device
    QImage image;
  };

  explicit PaintRecorder(QSize size);
  ~PaintRecorder() override;

  QPaintEngine* paintEngine() const override;

  const std::vector<Shape>& shapes() const { return _shapes; }
  const std::vector<Image>& images() const { return _images; }

protected:
  int metric(PaintDeviceMetric metric) const override;

private:
  class Engine;
  friend class Engine;

  QSize _size;
  std::unique_ptr<Engine> _engine;
  std::vector<Shape> _shapes;
  std::vector<Image> _images;
};

}  // namespace zelmor::testing
