/*
 * Draws one mascot frame from vector shapes in a box of 100 units, with room around it for glow
 * and extras. paint() fetches the frame, and paintFrame() lets MascotMotion::of() adjust a copy of
 * its pose before painting back to front: shadow, body, face, arms, extras. Body, face and arms
 * share one moving transform, while the extras just follow the lift. Translucent groups and
 * clipped fills pass through offscreen images. The halo around the moving outline is blurred anew
 * for each frame, whereas the still ovals and the glyph layouts are kept between frames.
 */
#include "ui/widgets/mascot_painter.h"

#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>

#include "ui/palette.h"
#include "ui/widgets/blur_cache.h"
#include "ui/widgets/image_blur.h"
#include "ui/widgets/mascot_motion.h"

namespace zelmor {

namespace {

constexpr double pi = std::numbers::pi;

constexpr QRgb faceInk = 0xFF1F2145;
constexpr QRgb bodyLight = 0xFFB8C7FF;
constexpr QRgb bodyDeep = 0xFF6680FF;
constexpr QRgb bodyGlow = 0xFF5B7BFF;
constexpr QRgb blushPink = 0xFFFF859E;
constexpr QRgb tonguePink = 0xFFFF7385;
constexpr QRgb sweatBlue = 0xFF8CCCFF;
constexpr QRgb white = 0xFFFFFFFF;

// The whole canvas in drawing units: the mascot's box and 30 units around it.
const QRectF canvasBox(-30, -30, 160, 160);

// The belly light and the right side's shade, blurred once per size: the part of the box they
// reach once blurred.
const QRectF ovalsBox(10, 6, 108, 106);

double clamped(double value) {
  return std::clamp(value, 0.0, 1.0);
}

double floorMod(double value, double divisor) {
  const double r = value - divisor * std::floor(value / divisor);
  return r >= divisor ? 0 : r;
}

// The alphas come from pose and motion arithmetic that can leave 0 to 1, a range setAlphaF()
// requires, so they are held to it here.
QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(clamped(alpha)));
  return color;
}

QColor withAlpha(QRgb rgb, double alpha) {
  return withAlpha(QColor::fromRgba(rgb), alpha);
}

QPen stroke(const QColor& color, double width, Qt::PenCapStyle cap = Qt::RoundCap) {
  return QPen(color, width, Qt::SolidLine, cap, Qt::MiterJoin);
}

qreal ratioOf(const QPainter& painter) {
  return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

// Paints `draw` (in the painter's current coordinates) into an image lined up with the device's
// pixels under `area`, then lays the image onto the painter untransformed at `opacity`: a group
// opacity, or compositing that must not touch what is already painted.
void paintOffscreen(QPainter& painter, const QRectF& area, qreal opacity,
                    const std::function<void(QPainter&)>& draw) {
  if (opacity <= 0) return;
  const qreal ratio = ratioOf(painter);
  const QTransform world = painter.transform();
  // The area goes through the painter's transform, then to device pixels, and is widened to whole
  // ones. At ratio 2, a span of 10.3 to 20.6 becomes 20.6 to 41.2 and then 20 to 42.
  const QRect pixels = QTransform::fromScale(ratio, ratio).mapRect(world.mapRect(area)).toAlignedRect();
  if (pixels.isEmpty()) return;
  QImage image(pixels.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setDevicePixelRatio(ratio);
  // Back in logical units: drawn at this point, the image falls exactly on the pixels it was made
  // for, so nothing is resampled.
  const QPointF origin = QPointF(pixels.topLeft()) / ratio;
  {
    // The inner scope ends this painter before the image is drawn below.
    QPainter layer(&image);
    layer.setRenderHints(painter.renderHints());
    // The same transform, shifted so that the corner of `pixels` becomes the image's corner;
    // `draw` can use its usual coordinates.
    layer.setTransform(world * QTransform::fromTranslate(-origin.x(), -origin.y()));
    draw(layer);
  }
  painter.save();
  painter.resetTransform();
  // Nested groups multiply: a layer at 0.5 inside a painter at 0.8 ends at 0.4.
  painter.setOpacity(painter.opacity() * std::min<qreal>(opacity, 1));
  painter.drawImage(origin, image);
  painter.restore();
}

// A group opacity: `draw` goes through an offscreen layer only when the opacity is below 1.
void paintLayer(QPainter& painter, const QRectF& area, qreal opacity,
                const std::function<void(QPainter&)>& draw) {
  // Below 1 the group is flattened first, so that overlapping shapes don't show through one
  // another. At 1 there is nothing to flatten and the detour is saved.
  if (opacity >= 1) {
    draw(painter);
  } else {
    paintOffscreen(painter, area, opacity, draw);
  }
}

// Fills `path` with `color` blurred by `sigma` drawing units. The shape moves every frame, so it
// is blurred every frame, at a resolution reduced to about 2.5 pixels per sigma (a blurred image
// holds no fine detail) and laid back in the device's pixels.
void fillBlurred(QPainter& painter, const QPainterPath& path, const QColor& color, double sigma) {
  const qreal ratio = ratioOf(painter);
  const QTransform toPixels = painter.transform() * QTransform::fromScale(ratio, ratio);
  // The root of the determinant is the mean scale of both axes. A squash of 1.2 by 0.8 gives
  // √0.96, about 0.98, and the blur stays round although the shape is squashed.
  const double pixelSigma = sigma * std::sqrt(std::abs(toPixels.determinant()));
  if (pixelSigma <= 0) return;
  // A sigma of 12.5 pixels gives a factor of 5 and leaves √(2.5² - 0.25), about 2.45, for the blur
  // itself. Below 3.75 the factor is 1 and the image keeps full resolution.
  const int factor = std::max(1, static_cast<int>(std::lround(pixelSigma / 2.5)));
  // The reduction (area average) and the enlargement (bilinear) blur by a variance of a quarter
  // of a reduced pixel between them: the boxes add the rest.
  const double reducedSigma =
      factor > 1 ? std::sqrt(std::max(std::pow(pixelSigma / factor, 2) - 0.25, 0.0)) : pixelSigma;
  const QPainterPath pixelPath = toPixels.map(path);
  // Without this margin the soft edge would be cut off at the outline's bounds.
  const double reach = ImageBlur::reach(pixelSigma);
  const QRectF bounds = pixelPath.boundingRect().adjusted(-reach, -reach, reach, reach);
  // Edges snap outward to multiples of the factor. With factor 5, bounds from 12 to 38 give left =
  // 2 and width = 8 - 2 = 6, covering 10 to 40.
  const int left = static_cast<int>(std::floor(bounds.left() / factor));
  const int top = static_cast<int>(std::floor(bounds.top() / factor));
  const int width = static_cast<int>(std::ceil(bounds.right() / factor)) - left;
  const int height = static_cast<int>(std::ceil(bounds.bottom() / factor)) - top;
  if (width <= 0 || height <= 0) return;
  QImage reduced(width, height, QImage::Format_ARGB32_Premultiplied);
  reduced.fill(Qt::transparent);
  {
    QPainter shape(&reduced);
    shape.setRenderHint(QPainter::Antialiasing);
    shape.scale(1.0 / factor, 1.0 / factor);
    // Applies before the scale, so the offset is in full-size pixels, like `pixelPath`.
    shape.translate(-left * factor, -top * factor);
    shape.fillPath(pixelPath, color);
  }
  const QImage blurred = ImageBlur::blurred(reduced, reducedSigma);
  painter.save();
  // The path was already mapped to pixels, so the painter's transform must not act a second time.
  painter.resetTransform();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // One reduced pixel in logical units: factor 5 at ratio 2 gives 2.5.
  const double unit = factor / ratio;
  painter.drawImage(QRectF(left * unit, top * unit, width * unit, height * unit), blurred);
  painter.restore();
}

// The belly light and the shade on the right side, blurred (sigma 6 units) for `unitPixels`
// device pixels per unit; they stand still inside the body, so they are made once per size.
QImage bellyAndShade(double unitPixels, qreal ratio) {
  const QSize size(static_cast<int>(std::ceil(ovalsBox.width() * unitPixels)),
                   static_cast<int>(std::ceil(ovalsBox.height() * unitPixels)));
  // The scale is part of the key because two slightly different scales can round up to the same
  // image size.
  const BlurCache::Key key{QStringLiteral("mascot belly and shade %1").arg(unitPixels, 0, 'g', 12), size,
                           ratio, false};
  return BlurCache::image(key, [&] {
    const auto oval = [&](const QRectF& box, const QColor& color) {
      QImage image(size, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.scale(unitPixels, unitPixels);
      // Puts the top left corner of `ovalsBox` at the image's origin. paintBody() draws the result
      // back into that same box, so both must use the same rectangle.
      painter.translate(-ovalsBox.topLeft());
      painter.setPen(Qt::NoPen);
      painter.setBrush(color);
      painter.drawEllipse(box);
      // The painter has to let go of the image before the blur reads it.
      painter.end();
      return ImageBlur::blurred(image, 6 * unitPixels);
    };
    QImage both = oval(QRectF(QPointF(28, 50), QPointF(72, 84)), withAlpha(white, 0.12));
    QPainter painter(&both);
    painter.drawImage(0, 0, oval(QRectF(QPointF(64, 24), QPointF(100, 94)), withAlpha(bodyDeep, 0.35)));
    return both;
  });
}

// One glyph of the toolkit's default font at weight 900, laid out once at a fixed pixel size and
// drawn under a scaled painter, so that fractional sizes stay fractional.
void paintGlyph(QPainter& painter, const QString& glyph, const QColor& color, QPointF centre, double size) {
  // Pixel sizes of a font are whole numbers, so a glyph of 9.5 units is laid out at 64 and scaled
  // by 9.5 / 64.
  constexpr int laidOutSize = 64;
  if (size <= 0) return;
  QFont font;
  font.setWeight(QFont::Black);
  font.setPixelSize(laidOutSize);
  static std::map<QString, std::unique_ptr<QTextLayout>> layouts;
  // The font is part of the key, so a change of the default font gets a fresh layout. Entries stay
  // for the life of the program, and the map has no lock, so painting must stay on one thread.
  std::unique_ptr<QTextLayout>& layout = layouts[glyph + QLatin1Char('\n') + font.key()];
  if (!layout) {
    layout = std::make_unique<QTextLayout>(glyph, font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    // Far wider than a single glyph, so the line does not wrap.
    line.setLineWidth(laidOutSize * 4);
    layout->endLayout();
  }
  const QTextLine line = layout->lineAt(0);
  const QSizeF box(line.naturalTextWidth(), line.height());
  painter.save();
  painter.translate(centre);
  painter.scale(size / laidOutSize, size / laidOutSize);
  painter.setPen(color);
  // Shifts by half the line's box, which places its middle on `centre`.
  layout->draw(&painter, QPointF(-box.width() / 2, -box.height() / 2));
  painter.restore();
}

// An eight-pointed star, its first point straight up.
void paintSparkle(QPainter& painter, QPointF centre, const QColor& color, double r) {
  QPainterPath star;
  for (int k = 0; k < 8; ++k) {
    const double angle = 2 * pi * k / 8 - pi / 2;
    // Even steps reach r and odd ones 0.32 r, so the eight corners form four long tips with
    // notches between them.
    const double distance = k % 2 == 0 ? r : 0.32 * r;
    const QPointF point = centre + QPointF(distance * std::cos(angle), distance * std::sin(angle));
    if (k == 0) {
      star.moveTo(point);
    } else {
      star.lineTo(point);
    }
  }
  star.closeSubpath();
  painter.fillPath(star, color);
}

void paintShadow(QPainter& painter, double lift) {
  // The higher the jump, the smaller and fainter the shadow: lift 0 gives width 42 at alpha 0.1,
  // lift 20 gives 24 at 0.06.
  const double w = 42 - 0.9 * lift;
  painter.setPen(Qt::NoPen);
  painter.setBrush(withAlpha(faceInk, 0.1 - 0.002 * lift));
  painter.drawEllipse(QRectF(QPointF(50 - w / 2, 91), QPointF(50 + w / 2, 96.5)));
}

void paintTuft(QPainter& painter, double angle) {
  painter.save();
  // The origin moves to the tuft's root at the top of the head, so the rotation swings the tip and
  // leaves the root in place.
  painter.translate(50, 15);
  painter.rotate(angle);
  QPainterPath tuft;
  tuft.moveTo(0, 0);
  tuft.quadTo(-4, -7, 5, -9);
  tuft.quadTo(6.5, -5, 2.5, -4.5);
  tuft.quadTo(0.5, -2, 1.8, 0.6);
  tuft.closeSubpath();
  painter.fillPath(tuft, QColor::fromRgba(bodyLight));
  painter.restore();
}

// `unit` is the size of a drawing unit in logical pixels, before the body's own motion.
void paintBody(QPainter& painter, const MascotFrame& frame, const MascotPose& pose, double unit) {
  const QPainterPath body = MascotPainter::bodyPath(frame.t, frame.still);
  paintLayer(painter, canvasBox, clamped(pose.bodyAlpha), [&](QPainter& p) {
    // In the dark theme this wide glow stands in for the ground shadow, which paintFrame() leaves
    // out there.
    if (Palette::dark()) fillBlurred(p, body, withAlpha(bodyGlow, 0.4), 14);
    // Painted before the opaque fill, so it shows as a halo outside the outline.
    fillBlurred(p, body, withAlpha(bodyDeep, 0.35), 5);

    // The fill and, clipped to it with its soft edge, the belly light and the shade.
    const QImage ovals = bellyAndShade(unit * ratioOf(p), ratioOf(p));
    // SourceAtop paints where something is already present. In a layer of its own that is the body
    // alone; directly on `p` the ovals would also colour the halo.
    paintOffscreen(p, body.boundingRect(), 1, [&](QPainter& fill) {
      QLinearGradient gradient(QPointF(40, 12), QPointF(60, 92));
      gradient.setColorAt(0, QColor::fromRgba(bodyLight));
      gradient.setColorAt(1, QColor::fromRgba(bodyDeep));
      fill.fillPath(body, gradient);
      fill.setCompositionMode(QPainter::CompositionMode_SourceAtop);
      fill.setRenderHint(QPainter::SmoothPixmapTransform);
      fill.drawImage(ovalsBox, ovals);
    });

    p.setPen(Qt::NoPen);
    p.save();
    p.translate(36, 25);
    p.rotate(-32);
    p.setBrush(withAlpha(white, 0.55));
    p.drawEllipse(QRectF(-8, -3.5, 16, 7));
    p.restore();
    p.setBrush(withAlpha(white, 0.4));
    p.drawEllipse(QRectF(QPointF(47.5, 18.5), QPointF(50.7, 21.7)));

    p.strokePath(body, stroke(withAlpha(white, 0.35), 1));
    paintTuft(p, MascotPainter::tuftAngle(frame.phase, frame.still));
  });
}

void paintMouth(QPainter& painter, const MascotPose& pose) {
  const double c = pose.mouthCurve;
  // Half the mouth's width: 4.5 for a flat mouth, 5.25 at curve 1.
  const double m = (1.5 * c + 9) / 2;
  const QColor ink = QColor::fromRgba(faceInk);
  if (c >= -0.2 && pose.mouthOpen > 0.15) {
    // Curves below 0.3 count as 0.3, so a mouth that opens without a smile still gets some depth.
    // Open 0.8 at curve 1 gives 6.8.
    const double depth = 6 * pose.mouthOpen * std::max(c, 0.3) + 2;
    QPainterPath mouth;
    mouth.moveTo(50 - m, 59);
    mouth.lineTo(50 + m, 59);
    // A quadratic curve comes halfway to its control point, so doubling the depth puts the lowest
    // point at 59 + depth.
    mouth.quadTo(50, 59 + 2 * depth, 50 - m, 59);
    mouth.closeSubpath();
    painter.fillPath(mouth, ink);
    painter.save();
    // Keeps the tongue inside the lips; the restore below lifts the clip again.
    painter.setClipPath(mouth, Qt::IntersectClip);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(tonguePink));
    painter.drawEllipse(QRectF(QPointF(46.5, 59 + 0.7 * depth), QPointF(53.5, 59 + 1.9 * depth)));
    painter.restore();
    return;
  }
  QPainterPath line;
  if (c >= -0.2) {
    line.moveTo(50 - m, 60);
    line.quadTo(50, 60 + 5 * c, 50 + m, 60);
    painter.strokePath(line, stroke(ink, 2.3));
  } else {
    line.moveTo(50 - m, 61);
    // One control point above and one below the line make a wavy, uneasy mouth instead of a plain
    // frown.
    line.cubicTo(50 - m / 3, 57.5, 50 + m / 3, 64.5, 50 + m, 61);
    painter.strokePath(line, stroke(ink, 2.2));
  }
}

void paintFace(QPainter& painter, const MascotFrame& frame, const MascotPose& pose, QPointF gaze) {
  painter.setPen(Qt::NoPen);
  for (int i = 0; i < 2; ++i) {
    // The index shifts the second cheek by one radian, so the two do not bob in step.
    const double top = 53.4 + (frame.still ? 0 : 0.3 * std::sin(2 * frame.t + i));
    painter.setBrush(withAlpha(blushPink, 0.75 * pose.blush));
    painter.drawEllipse(QRectF(32 + 36 * i - 5, top, 10, 5.2));
  }

  for (const double eyeX : {39.0, 61.0}) {
    // A gaze moves the whole eye, highlights, lids and brows included: by 2.6 units sideways for
    // an x of 1.
    const double cx = eyeX + 2.6 * gaze.x();
    const double cy = 47 + 1.8 * gaze.y();
    // The oval fades out as `smileEyes` grows while the arc below fades in, so a half smile shows
    // both.
    if ((1 - pose.smileEyes) * pose.eyeOpen > 0.02) {
      const double a = clamped(1 - pose.smileEyes);
      const double w = (0.72 + 0.28 * pose.pupil) * 11;
      // The floor of 0.08 keeps a nearly shut eye a thin sliver, about 1.1 units high at full
      // pupil.
      const double h = std::max(pose.eyeOpen, 0.08) * 14 * (0.8 + 0.2 * pose.pupil);
      painter.setPen(Qt::NoPen);
      painter.setBrush(withAlpha(faceInk, a));
      painter.drawEllipse(QRectF(cx - w / 2, cy - h / 2, w, h));
      // The highlights have a fixed size, so they are left out once the oval gets too narrow to
      // hold them.
      if (pose.eyeOpen > 0.45) {
        painter.setBrush(withAlpha(white, a));
        painter.drawEllipse(QRectF(cx - 3.9, cy - 5.2, 4.4, 4.4));
        painter.setBrush(withAlpha(white, 0.85 * a));
        painter.drawEllipse(QRectF(cx + 1.2, cy + 1.6, 1.8, 1.8));
      }
    }
    if (pose.smileEyes > 0.02) {
      QPainterPath arc;
      arc.moveTo(cx - 4.6, cy + 1.5);
      arc.quadTo(cx, cy - 6, cx + 4.6, cy + 1.5);
      painter.strokePath(arc, stroke(withAlpha(faceInk, pose.smileEyes), 3));
    }
    if (pose.eyeOpen < 0.2 && pose.smileEyes < 0.5) {
      QPainterPath closed;
      closed.moveTo(cx - 4.5, cy);
      closed.quadTo(cx, cy + 3.2, cx + 4.5, cy);
      // This alpha reaches 0 at an opening of 0.2, just where the condition ends, so the lid line
      // fades without a jump.
      painter.strokePath(closed, stroke(withAlpha(faceInk, 1 - 5 * pose.eyeOpen), 2.4));
    }
    if (pose.brows > 0.02) {
      // The inner ends rise.
      const double side = eyeX < 50 ? 1 : -1;
      QPainterPath brow;
      brow.moveTo(cx - side * 4.5, cy - 10.5);
      brow.lineTo(cx + side * 4, cy - 10.5 - 3.2 * pose.brows);
      painter.strokePath(brow, stroke(withAlpha(faceInk, pose.brows), 2.2));
    }
  }
  paintMouth(painter, pose);
}

void paintArms(QPainter& painter, const MascotFrame& frame, const MascotPose& pose, double arm) {
  double left = pose.armL;
  double right = pose.armR;
  // `arm` runs from -1 to 1 here, so the hand swings 22 degrees to either side of its pose.
  if (frame.mood == MascotMood::wave) right += 22 * arm;
  if (frame.mood == MascotMood::celebrate) {
    // The signs differ because the right angle is negated when painted below; on screen both arms
    // turn the same way.
    left += 10 * arm;
    right -= 10 * arm;
  }
  // At a full `arm` signal in peek, the right share drops from 1 to 0.25. That is under the 0.5
  // limit below, so the hand turns back into a hanging arm.
  const double f = pose.handsToFace;
  // The right hand lowers from the eyes now and then.
  const double rightF = frame.mood == MascotMood::peek ? f * (1 - 0.75 * arm) : f;

  // At least 0.9, so that hands still cover the eyes when the body is nearly transparent.
  paintLayer(painter, canvasBox, clamped(std::max(pose.bodyAlpha, 0.9)), [&](QPainter& p) {
    struct Side {
      QPointF shoulder;
      QPointF face;
      double toFace;
      double angle;  // the turn of the painter: outward is clockwise for the left arm
    };
    for (const Side& side : {Side{QPointF(22, 57), QPointF(39, 49), f, left},
                             Side{QPointF(78, 57), QPointF(61, 49), rightF, -right}}) {
      p.save();
      // Slides from shoulder to eye: a share of 0.5 puts the left hand at (30.5, 53).
      p.translate(side.shoulder.x() + (side.face.x() - side.shoulder.x()) * side.toFace,
                  57 + (49 - 57) * side.toFace);
      if (side.toFace > 0.5) {  // a hand over an eye
        QLinearGradient gradient(QPointF(0, -7), QPointF(0, 7));
        gradient.setColorAt(0, QColor::fromRgba(bodyLight));
        gradient.setColorAt(1, QColor::fromRgba(bodyDeep));
        p.setBrush(gradient);
        p.setPen(stroke(withAlpha(white, 0.4), 0.8));
        p.drawEllipse(QRectF(QPointF(-7, -6.5), QPointF(7, 6.5)));
      } else {
        p.rotate(side.angle);
        QLinearGradient gradient(QPointF(0, 0), QPointF(0, 12));
        gradient.setColorAt(0, QColor::fromRgba(bodyLight));
        gradient.setColorAt(1, QColor::fromRgba(bodyDeep));
        p.setBrush(gradient);
        p.setPen(stroke(withAlpha(white, 0.35), 0.8));
        // The arm begins one unit above the origin, so it turns about its shoulder end.
        p.drawRoundedRect(QRectF(QPointF(-3.6, -1), QPointF(3.6, 11)), 3.6, 3.6);
      }
      p.restore();
    }
  });
}

void paintExtras(QPainter& painter, const MascotFrame& frame, double lift) {
  const double t = frame.t;
  switch (frame.mood) {
    case MascotMood::worried: {  // a sweat drop slides down beside the head
      // One drop in 1.8 s. The sine alpha is 0 at both ends of the slide, which hides the jump
      // back to the top.
      const double m = floorMod(t / 1.8, 1);
      const double y = 26 + 10 * m - lift;
      QPainterPath drop;
      drop.moveTo(80, y - 4);
      drop.quadTo(85, y + 3, 80, y + 3);
      drop.quadTo(75, y + 3, 80, y - 4);
      drop.closeSubpath();
      painter.fillPath(drop, withAlpha(sweatBlue, std::sin(pi * m)));
      break;
    }
    case MascotMood::celebrate: {  // sparkles fly out from 25 % to 85 % of each hop
      const double m = floorMod(t, 1.3);
      const double n = std::floor(t / 1.3);
      // Maps 0.25 to 0.85 of the hop onto 0 to 1. At 0.55 of the hop e is 0.5, which gives radius
      // 41, alpha 0.5 and sparkle size 3.375.
      const double e = std::max(0.0, (m / 1.3 - 0.25) / 0.6);
      if (e <= 0 || e >= 1) break;
      const QColor colors[] = {Palette::amber(),  Palette::coral(), Palette::green(),
                               Palette::accent(), Palette::amber(), Palette::coral()};
      const double r = 30 + 22 * e;
      for (int k = 0; k < 6; ++k) {
        const double angle = 2 * pi * k / 6 + n;  // the ring turns by one radian each hop
        paintSparkle(painter, QPointF(50 + r * std::cos(angle), 48 - lift + 0.8 * r * std::sin(angle)),
                     withAlpha(colors[k], 1 - e), 4.5 * (1 - 0.5 * e));
      }
      break;
    }
    case MascotMood::sleepy:
      for (int k = 0; k < 3; ++k) {
        // The letters run a third of the 2.4 s cycle apart. Dividing by 3.0 matters, as
        // whole-number division would put all three in one place.
        const double m = floorMod(k / 3.0 + t / 2.4, 1);
        paintGlyph(painter, QStringLiteral("z"), withAlpha(bodyDeep, std::sin(pi * m)),
                   QPointF(76 + 12 * m + 2 * std::sin(6 * m), 30 - lift - 22 * m), 9 + 5 * m);
      }
      break;
    default:
      break;
  }
  const double age = frame.tapAge;
  if (age >= 0 && age < 0.9) {
    const double b = age / 0.9;
    // The heart grows during the first quarter and then shrinks slowly: 0.925 at b = 0.25, 0.7 at
    // the end.
    const double c = std::min(1.0, 4 * b) * (1 - 0.3 * b);
    if (c > 0.05) {
      paintGlyph(painter, QString(QChar(0x2665)), withAlpha(blushPink, 1 - b),
                 QPointF(78 + 6 * b, 22 - lift - 16 * b), 12 * c);
    }
  }
}

}  // namespace

MascotPainter::MascotPainter(std::function<MascotFrame()> frame) : _frame(std::move(frame)) {}

void MascotPainter::paint(QPainter& painter, const QSizeF& canvas) const {
  // The frame is fetched at paint time, so it reflects the state at this moment. Without a
  // callback nothing is painted.
  if (_frame) paintFrame(painter, canvas, _frame());
}

QPainterPath MascotPainter::bodyPath(double t, bool still) {
  QPainterPath path;
  path.moveTo(20, 46);
  path.cubicTo(20, 26, 33, 14, 50, 14);
  path.cubicTo(67, 14, 80, 26, 80, 46);
  path.lineTo(80, 76);
  // Three scallops form the hem from right to left, with ends at x = 60, 40 and 20. The offset of
  // 1.3 per step makes the ripple travel. The last end stays at 76 so that it meets the straight
  // left side.
  for (int i = 0; i < 3; ++i) {
    const double c = still ? 0 : 1.8 * std::sin(3.6 * t + 1.3 * i);
    const double y = still || i == 2 ? 76 : 76 + 1.2 * std::sin(3.6 * t + 1.3 * (i + 1));
    path.quadTo(70 - 20 * i, 90 + c, 60 - 20 * i, y);
  }
  path.closeSubpath();
  return path;
}

double MascotPainter::tuftAngle(double phase, bool still) {
  // Trails the bob by 0.9 radians, like something loosely attached, and swings up to 14 degrees
  // either way.
  return still ? 0 : 14 * std::sin(phase - 0.9);
}

void MascotPainter::paintFrame(QPainter& painter, const QSizeF& canvas, const MascotFrame& frame) {
  const double u = std::min(canvas.width(), canvas.height()) / canvasUnits;
  if (u <= 0) return;
  // A copy, because the motion step blinks the eyes and adds the tap's smile to the pose it
  // receives.
  MascotPose pose = frame.pose;
  const MascotMotion motion = MascotMotion::of(frame, pose);

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Centres the box of 100 units; the margin around it is reached with coordinates below 0 and
  // above 100.
  painter.translate((canvas.width() - 100 * u) / 2, (canvas.height() - 100 * u) / 2);
  painter.scale(u, u);
  // Painted before the moving transform, so the shadow stays on the ground and takes the lift just
  // to shrink.
  if (!Palette::dark()) paintShadow(painter, motion.lift);

  // The body, face and arms are lifted, shifted, tilted and squashed about (50, 78).
  painter.save();
  // The pivot goes to the origin, is turned and scaled there, and moves back, so squashing keeps
  // the hem near the ground. The lift is subtracted because y grows downward.
  painter.translate(50 + motion.dx, 78 - motion.lift);
  painter.rotate(pose.tilt + motion.sway);
  painter.scale(motion.scaleX, motion.scaleY);
  painter.translate(-50, -78);
  paintBody(painter, frame, pose, u);
  paintFace(painter, frame, pose, motion.gaze);
  paintArms(painter, frame, pose, motion.arm);
  painter.restore();

  // Skipped as a whole under reduced motion, the tap's heart included, although the tap age keeps
  // running then.
  if (!frame.still) paintExtras(painter, frame, motion.lift);
  painter.restore();
}

}  // namespace zelmor
