#include "ui/widgets/mascot_painter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "tests/ui/paint_recorder.h"
#include "tests/ui/theme_guard.h"
#include "ui/widgets/blur_cache.h"
#include "ui/widgets/mascot_frame.h"
#include "ui/widgets/mascot_motion.h"
#include "ui/widgets/mascot_pose.h"

namespace {

using zelmor::AppTheme;
using zelmor::BlurCache;
using zelmor::MascotFrame;
using zelmor::MascotMood;
using zelmor::MascotMotion;
using zelmor::MascotPainter;
using zelmor::MascotPose;
using zelmor::testing::PaintRecorder;
using zelmor::testing::ThemeGuard;
using Shape = PaintRecorder::Shape;

constexpr QRgb faceInk = 0xFF1F2145;
constexpr QRgb blushPink = 0xFFFF859E;
constexpr QRgb tonguePink = 0xFFFF7385;

// A settled mood at `t` with no tap; `still` stands for the platform's reduce-motion flag, which
// makes t and the phase 0 as the mascot's state does.
MascotFrame frameOf(MascotMood mood, double t, bool still) {
  MascotFrame frame;
  frame.pose = MascotPose::of(mood);
  frame.mood = mood;
  frame.t = still ? 0 : t;
  frame.phase = still ? 0 : frame.pose.bobSpeed * t;
  frame.tapAge = t + 10;
  frame.still = still;
  return frame;
}

// On a 160-pixel canvas one drawing unit is one pixel and the box starts at (30, 30).
constexpr int canvasSide = 160;
constexpr double boxOrigin = 30;

std::vector<Shape> shapesOf(const MascotFrame& frame) {
  PaintRecorder recorder(QSize(canvasSide, canvasSide));
  {
    QPainter painter(&recorder);
    MascotPainter::paintFrame(painter, QSizeF(canvasSide, canvasSide), frame);
  }
  return recorder.shapes();
}

QImage imageOf(const MascotFrame& frame, int side = canvasSide) {
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  MascotPainter::paintFrame(painter, QSizeF(side, side), frame);
  painter.end();
  // Unpremultiplied, so that colour tests hold at any alpha.
  return image.convertToFormat(QImage::Format_ARGB32);
}

// The pixel under the box point (x, y) of an image `side` wide.
QRgb at(const QImage& image, double x, double y) {
  const double unit = image.width() / 160.0;
  return image.pixel(static_cast<int>(std::floor((x + boxOrigin) * unit)),
                     static_cast<int>(std::floor((y + boxOrigin) * unit)));
}

// Pixels of the box area [left, right) × [top, bottom) that pass `test`.
int countIn(const QImage& image, const QRectF& area, const std::function<bool(QRgb)>& test) {
  const double unit = image.width() / 160.0;
  int count = 0;
  for (int y = static_cast<int>((area.top() + boxOrigin) * unit); y < (area.bottom() + boxOrigin) * unit;
       ++y) {
    for (int x = static_cast<int>((area.left() + boxOrigin) * unit); x < (area.right() + boxOrigin) * unit;
         ++x) {
      if (x >= 0 && y >= 0 && x < image.width() && y < image.height() && test(image.pixel(x, y))) ++count;
    }
  }
  return count;
}

const QRectF wholeCanvas(-30, -30, 160, 160);

bool sameRgb(const QColor& color, QRgb rgb) {
  return (color.rgba() & 0xFFFFFF) == (rgb & 0xFFFFFF);
}

// The shapes filled (or stroked, by width) in the opaque colour `rgb` at any alpha; the ground
// shadow (face ink too) lies below y 90 and is left out.
QRectF boxBounds(const Shape& shape);
std::vector<Shape> filledIn(const std::vector<Shape>& shapes, QRgb rgb) {
  std::vector<Shape> found;
  for (const Shape& shape : shapes) {
    if (shape.filled() && shape.brush.style() == Qt::SolidPattern && sameRgb(shape.brush.color(), rgb) &&
        boxBounds(shape).top() < 90)
      found.push_back(shape);
  }
  return found;
}
std::vector<Shape> strokedIn(const std::vector<Shape>& shapes, QRgb rgb, double width) {
  std::vector<Shape> found;
  for (const Shape& shape : shapes) {
    if (!shape.filled() && shape.stroked() && sameRgb(shape.pen.color(), rgb) &&
        std::abs(shape.pen.widthF() - width) < 1e-9)
      found.push_back(shape);
  }
  return found;
}

// A shape's bounds in box units.
QRectF boxBounds(const Shape& shape) {
  return shape.devicePath().boundingRect().translated(-boxOrigin, -boxOrigin);
}
QPointF boxPoint(const Shape& shape, int element) {
  const QPainterPath path = shape.devicePath();
  const QPainterPath::Element e = path.elementAt(element < 0 ? path.elementCount() + element : element);
  return QPointF(e.x, e.y) - QPointF(boxOrigin, boxOrigin);
}

void expectRectNear(const QRectF& actual, const QRectF& expected, double tolerance = 1e-6) {
  EXPECT_NEAR(actual.left(), expected.left(), tolerance);
  EXPECT_NEAR(actual.top(), expected.top(), tolerance);
  EXPECT_NEAR(actual.width(), expected.width(), tolerance);
  EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}
void expectPointNear(QPointF actual, QPointF expected, double tolerance = 1e-6) {
  EXPECT_NEAR(actual.x(), expected.x(), tolerance);
  EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

// The turn of a shape's transform in degrees, clockwise on screen.
double turnOf(const Shape& shape) {
  return std::atan2(shape.transform.m12(), shape.transform.m11()) * 180 / std::numbers::pi;
}

class MascotPainterTest : public ::testing::Test {
protected:
  ThemeGuard theme;
};

TEST_F(MascotPainterTest, IdleAtRestDrawsItsEyesBlushAndClosedSmile) {
  const std::vector<Shape> shapes = shapesOf(frameOf(MascotMood::idle, 0, true));

  const std::vector<Shape> eyes = filledIn(shapes, faceInk);
  ASSERT_EQ(eyes.size(), 2u) << "two open eyes and no open mouth";
  expectRectNear(boxBounds(eyes[0]), QRectF(39 - 5.5, 47 - 7, 11, 14));
  expectRectNear(boxBounds(eyes[1]), QRectF(61 - 5.5, 47 - 7, 11, 14));
  EXPECT_EQ(eyes[0].brush.color().alpha(), 255);

  // Catch-lights: a large and a small disc on each eye.
  std::vector<QRectF> lights;
  for (const Shape& shape : filledIn(shapes, 0xFFFFFFFF))
    lights.push_back(boxBounds(shape));
  for (const double cx : {39.0, 61.0}) {
    SCOPED_TRACE(cx);
    const auto has = [&](const QRectF& wanted) {
      return std::any_of(lights.begin(), lights.end(), [&](const QRectF& r) {
        return std::abs(r.left() - wanted.left()) < 1e-6 && std::abs(r.top() - wanted.top()) < 1e-6 &&
               std::abs(r.width() - wanted.width()) < 1e-6;
      });
    };
    EXPECT_TRUE(has(QRectF(cx - 3.9, 47 - 5.2, 4.4, 4.4)));
    EXPECT_TRUE(has(QRectF(cx + 1.2, 47 + 1.6, 1.8, 1.8)));
  }

  const std::vector<Shape> blush = filledIn(shapes, blushPink);
  ASSERT_EQ(blush.size(), 2u);
  expectRectNear(boxBounds(blush[0]), QRectF(27, 53.4, 10, 5.2));
  expectRectNear(boxBounds(blush[1]), QRectF(63, 53.4, 10, 5.2));
  EXPECT_NEAR(blush[0].brush.color().alphaF(), 0.4125, 1e-4);

  const std::vector<Shape> smile = strokedIn(shapes, faceInk, 2.3);
  ASSERT_EQ(smile.size(), 1u);
  expectPointNear(boxPoint(smile[0], 0), QPointF(45.05, 60));
  expectPointNear(boxPoint(smile[0], -1), QPointF(54.95, 60));
  // A quadratic through (50, 63) passes its middle at 61.5.
  expectPointNear(smile[0].devicePath().pointAtPercent(0.5) - QPointF(boxOrigin, boxOrigin),
                  QPointF(50, 61.5), 1e-3);
  EXPECT_EQ(smile[0].pen.capStyle(), Qt::RoundCap);
}

TEST_F(MascotPainterTest, HappyDrawsSmilingArcsOnlyAndAnOpenMouthWithItsTongue) {
  const std::vector<Shape> shapes = shapesOf(frameOf(MascotMood::happy, 0, true));
  const std::vector<Shape> ink = filledIn(shapes, faceInk);
  ASSERT_EQ(ink.size(), 1u) << "the mouth only: no open-eye ovals";
  const QRectF mouth = boxBounds(ink[0]);
  EXPECT_NEAR(mouth.left(), 44.75, 1e-6);
  EXPECT_NEAR(mouth.width(), 10.5, 1e-6);
  EXPECT_NEAR(mouth.top(), 59, 1e-6);

  const std::vector<Shape> arcs = strokedIn(shapes, faceInk, 3);
  ASSERT_EQ(arcs.size(), 2u);
  expectPointNear(boxPoint(arcs[0], 0), QPointF(39 - 4.6, 48.5));
  expectPointNear(boxPoint(arcs[1], -1), QPointF(61 + 4.6, 48.5));

  const std::vector<Shape> tongue = filledIn(shapes, tonguePink);
  ASSERT_EQ(tongue.size(), 1u);
  EXPECT_TRUE(tongue[0].clipped) << "clipped to the mouth";
  EXPECT_NEAR(boxBounds(tongue[0]).top(), 62.71, 1e-6);
  EXPECT_NEAR(boxBounds(tongue[0]).bottom(), 69.07, 1e-6);
}

TEST_F(MascotPainterTest, WorriedDrawsBrowsSmallEyesAndTheWavyMouthClosed) {
  const std::vector<Shape> shapes = shapesOf(frameOf(MascotMood::worried, 0, true));
  const std::vector<Shape> ink = filledIn(shapes, faceInk);
  ASSERT_EQ(ink.size(), 2u) << "its mouthOpen of 0.15 does not open the mouth";
  expectRectNear(boxBounds(ink[0]), QRectF(39 - 0.8936 * 5.5, 47 - 0.924 * 7, 0.8936 * 11, 0.924 * 14));

  const std::vector<Shape> wavy = strokedIn(shapes, faceInk, 2.2);
  ASSERT_EQ(wavy.size(), 3u) << "two brows and the mouth";
  // The brows rise to their inner ends; the mouth is one cubic.
  expectPointNear(boxPoint(wavy[0], 0), QPointF(34.5, 36.5));
  expectPointNear(boxPoint(wavy[0], -1), QPointF(43, 36.5 - 3.2));
  expectPointNear(boxPoint(wavy[1], 0), QPointF(65.5, 36.5));
  expectPointNear(boxPoint(wavy[1], -1), QPointF(57, 36.5 - 3.2));
  const Shape& mouth = wavy[2];
  ASSERT_EQ(mouth.path.elementCount(), 4);
  EXPECT_EQ(mouth.path.elementAt(1).type, QPainterPath::CurveToElement);
  expectPointNear(boxPoint(mouth, 0), QPointF(46.1, 61));
  expectPointNear(boxPoint(mouth, 1), QPointF(50 - 1.3, 57.5));
  expectPointNear(boxPoint(mouth, 2), QPointF(50 + 1.3, 64.5));
  expectPointNear(boxPoint(mouth, 3), QPointF(53.9, 61));
}

TEST_F(MascotPainterTest, SleepyDrawsClosedEyesAtFullAlphaAndTiltsAnticlockwise) {
  const std::vector<Shape> shapes = shapesOf(frameOf(MascotMood::sleepy, 0, true));
  EXPECT_TRUE(filledIn(shapes, faceInk).empty()) << "no open eyes, no open mouth";
  EXPECT_TRUE(strokedIn(shapes, faceInk, 3).empty()) << "no smiling arcs";
  const std::vector<Shape> closed = strokedIn(shapes, faceInk, 2.4);
  ASSERT_EQ(closed.size(), 2u);
  EXPECT_EQ(closed[0].pen.color().alpha(), 255);
  EXPECT_EQ(closed[1].pen.color().alpha(), 255);

  // The rim is the body's outline: turned 8 degrees anticlockwise with everything on the body.
  const std::vector<Shape> rim = strokedIn(shapes, 0xFFFFFFFF, 1);
  ASSERT_EQ(rim.size(), 1u);
  EXPECT_NEAR(turnOf(rim[0]), -8, 1e-9);
  EXPECT_EQ(rim[0].path, MascotPainter::bodyPath(0, true));
  EXPECT_NEAR(turnOf(closed[0]), -8, 1e-9);
}

TEST_F(MascotPainterTest, PeekCoversBothEyesAndLowersTheRightHandAsAnArm) {
  // Hands are ovals filled with a gradient and outlined in white at 0.4; arms rounded rectangles
  // outlined at 0.35. An opaque body keeps the arms out of their layer, so they are recorded.
  const auto handsAndArms = [](MascotFrame frame) {
    frame.pose.bodyAlpha = 1.2;
    std::vector<Shape> hands;
    std::vector<Shape> arms;
    for (const Shape& shape : shapesOf(frame)) {
      if (shape.brush.style() != Qt::LinearGradientPattern || !shape.stroked()) continue;
      (shape.pen.color().alpha() == qRound(0.4 * 255) ? hands : arms).push_back(shape);
    }
    return std::pair{hands, arms};
  };
  const auto [covering, none] = handsAndArms(frameOf(MascotMood::peek, 0, true));
  ASSERT_EQ(covering.size(), 2u);
  EXPECT_TRUE(none.empty());
  expectRectNear(boxBounds(covering[0]), QRectF(39 - 7, 49 - 6.5, 14, 13));
  expectRectNear(boxBounds(covering[1]), QRectF(61 - 7, 49 - 6.5, 14, 13));

  // At 2.35 s of each 3.4 the arm signal is 1: the right hand's factor is 0.25.
  constexpr double t = 2.35;
  MascotFrame moving = frameOf(MascotMood::peek, t, false);
  MascotPose pose = moving.pose;
  const MascotMotion motion = MascotMotion::of(moving, pose);
  ASSERT_NEAR(motion.arm, 1, 1e-9);
  const auto [left, right] = handsAndArms(moving);
  ASSERT_EQ(left.size(), 1u);
  ASSERT_EQ(right.size(), 1u);
  // The arm turns by -armR inside the squashed body: its x axis goes through the squash first.
  const double arm = -28 * std::numbers::pi / 180;
  const double squashed =
      std::atan2(motion.scaleY * std::sin(arm), motion.scaleX * std::cos(arm)) * 180 / std::numbers::pi;
  EXPECT_NEAR(turnOf(right[0]), motion.sway + squashed, 1e-6) << "at the angle armR, swinging outwards";
  EXPECT_NEAR(turnOf(left[0]), motion.sway, 1e-6) << "the left hand stays upright over its eye";
}

TEST_F(MascotPainterTest, GroundShadowOnlyInTheLightTheme) {
  const MascotFrame frame = frameOf(MascotMood::idle, 0, true);
  ThemeGuard::use(AppTheme::Choice::light);
  const QImage light = imageOf(frame);
  ThemeGuard::use(AppTheme::Choice::dark);
  const QImage dark = imageOf(frame);

  const QColor lightShadow = QColor::fromRgba(at(light, 50, 94));
  EXPECT_NEAR(lightShadow.alpha(), 0.1 * 255, 4);
  EXPECT_LT(lightShadow.red(), 45) << "face ink";
  EXPECT_LE(qAlpha(at(light, 50, 98.5)), 2) << "nothing below the shadow";
  // In the dark only the body's glow reaches the ground, in the glow's own colour.
  const QColor darkGround = QColor::fromRgba(at(dark, 50, 94));
  EXPECT_GT(darkGround.alpha(), 0);
  EXPECT_GT(darkGround.red(), 75) << "no face ink laid over the glow";
}

TEST_F(MascotPainterTest, GlowBesideTheBodyOnlyInTheDarkTheme) {
  const MascotFrame frame = frameOf(MascotMood::idle, 0, true);
  ThemeGuard::use(AppTheme::Choice::light);
  const QImage light = imageOf(frame);
  ThemeGuard::use(AppTheme::Choice::dark);
  const QImage dark = imageOf(frame);
  for (const QPointF beside : {QPointF(5, 60), QPointF(95, 60), QPointF(50, 0)}) {
    SCOPED_TRACE(beside.x());
    EXPECT_LE(qAlpha(at(light, beside.x(), beside.y())), 1);
    const QColor glow = QColor::fromRgba(at(dark, beside.x(), beside.y()));
    EXPECT_GE(glow.alpha(), 8);
    EXPECT_GT(glow.blue(), glow.red());
  }
}

bool isInk(QRgb p) {
  return qAlpha(p) > 200 && qRed(p) < 90 && qGreen(p) < 90;
}

TEST_F(MascotPainterTest, EyesClosedAtTheBlinksMiddle) {
  const QRectF eyes(30, 36, 40, 18);
  const int open = countIn(imageOf(frameOf(MascotMood::idle, 1.5, false)), eyes, isInk);
  const int closed = countIn(imageOf(frameOf(MascotMood::idle, 1.62876 + 0.08, false)), eyes, isInk);
  EXPECT_GT(open, 150);
  EXPECT_LT(closed, 0.35 * open);
  EXPECT_GT(closed, 10) << "the closed-eye curves";
}

// The largest difference in alpha between mirrored pixels of the hem's rows.
int hemAsymmetry(const QImage& image) {
  int largest = 0;
  for (int y = static_cast<int>((78 + boxOrigin)); y < (91 + boxOrigin); ++y) {
    for (int x = 0; x < image.width() / 2; ++x)
      largest = std::max(largest,
                         std::abs(qAlpha(image.pixel(x, y)) - qAlpha(image.pixel(image.width() - 1 - x, y))));
  }
  return largest;
}

TEST_F(MascotPainterTest, StillDrawsAStaticHemAndAnUprightTuft) {
  ThemeGuard::use(AppTheme::Choice::light);
  const MascotFrame still = frameOf(MascotMood::idle, 0, true);
  // The formulas at t = 0 wobble the hem and tilt the tuft: the probes tell them apart.
  MascotFrame formulasAtZero = frameOf(MascotMood::idle, 0, false);
  formulasAtZero.pose.bobAmp = 0;
  EXPECT_LE(hemAsymmetry(imageOf(still)), 3) << "a static hem is mirror-symmetric";
  EXPECT_GT(hemAsymmetry(imageOf(formulasAtZero)), 20);

  // A point inside the upright tuft's right flank, which the turned tuft leaves.
  const QImage big = imageOf(still, 2 * canvasSide);
  EXPECT_GE(qAlpha(at(big, 53.5, 9.5)), 200);
  EXPECT_LE(qAlpha(at(imageOf(formulasAtZero, 2 * canvasSide), 53.5, 9.5)), 100);
  EXPECT_EQ(MascotPainter::tuftAngle(0, true), 0);
  EXPECT_NE(MascotPainter::tuftAngle(0, false), 0);

  // Every scallop of the standing hem dips to 83, halfway to its control point at 90.
  EXPECT_NEAR(MascotPainter::bodyPath(0, true).boundingRect().bottom(), 83, 1e-9);
  EXPECT_GT(MascotPainter::bodyPath(0, false).boundingRect().bottom(), 83.5);
}

TEST_F(MascotPainterTest, StillDrawsNoEffectsAndNoHeart) {
  struct Case {
    MascotMood mood;
    double t;
    QRectF area;  // where the mood's effect shows when it moves
  };
  for (const Case& c : {Case{MascotMood::sleepy, 1, QRectF(80, -10, 20, 38)},
                        Case{MascotMood::worried, 0.9, QRectF(74, 18, 12, 22)},
                        Case{MascotMood::celebrate, 0.65, wholeCanvas}}) {
    SCOPED_TRACE(static_cast<int>(c.mood));
    MascotFrame moving = frameOf(c.mood, c.t, false);
    MascotFrame still = frameOf(c.mood, c.t, true);
    const auto effect = [&](QRgb p) {
      switch (c.mood) {
        case MascotMood::celebrate:  // amber and green sparkles
          return qAlpha(p) > 16 && qGreen(p) > qBlue(p) + 30;
        case MascotMood::worried:  // the sweat drop, paler and greener than the body beside it
          return qAlpha(p) > 90 && qGreen(p) > qRed(p) + 45;
        default:  // the glyphs float clear of the body
          return qAlpha(p) > 90;
      }
    };
    EXPECT_GT(countIn(imageOf(moving), c.area, effect), 4);
    EXPECT_EQ(countIn(imageOf(still), c.area, effect), 0);
    still.tapAge = 0.3;
    const auto pink = [](QRgb p) { return qAlpha(p) > 8 && qRed(p) > qBlue(p) && qBlue(p) > qGreen(p); };
    EXPECT_EQ(countIn(imageOf(still), QRectF(66, -20, 34, 50), pink), 0) << "no heart";
  }
}

TEST_F(MascotPainterTest, SparklesOnlyFrom25To85PercentOfAHop) {
  const auto sparkle = [](QRgb p) { return qAlpha(p) > 16 && qGreen(p) > qBlue(p) + 30; };
  for (const double hop : {0.0, 1.0, 2.0}) {
    for (const double x : {0.05, 0.2, 0.24, 0.3, 0.5, 0.7, 0.86, 0.95}) {
      const double t = 1.3 * (hop + x);
      SCOPED_TRACE(t);
      const int count = countIn(imageOf(frameOf(MascotMood::celebrate, t, false)), wholeCanvas, sparkle);
      if (x > 0.25 && x < 0.85) {
        EXPECT_GT(count, 4);
      } else {
        EXPECT_EQ(count, 0);
      }
    }
  }
}

TEST_F(MascotPainterTest, HeartOnlyWhileTheTapIsUnder0_9SecondsOld) {
  const auto pink = [](QRgb p) { return qAlpha(p) > 8 && qRed(p) > qBlue(p) && qBlue(p) > qGreen(p); };
  const QRectF area(66, -20, 34, 50);
  for (const double age : {-0.2, 0.1, 0.3, 0.6, 0.9, 0.95, 1.5}) {
    SCOPED_TRACE(age);
    MascotFrame frame = frameOf(MascotMood::idle, 5, false);
    frame.tapAge = age;
    const int count = countIn(imageOf(frame), area, pink);
    if (age >= 0 && age < 0.9) {
      EXPECT_GT(count, 4);
    } else {
      EXPECT_EQ(count, 0);
    }
  }
}

TEST_F(MascotPainterTest, PeekFadesItsBodyAsOneLayerAndKeepsItsFaceOpaque) {
  const QImage image = imageOf(frameOf(MascotMood::peek, 0, true));
  // Inside the body the fill, the shading and the rim overlap; the layer fades them together.
  EXPECT_NEAR(qAlpha(at(image, 50, 30)), 0.78 * 255, 3);
  EXPECT_NEAR(qAlpha(at(image, 30, 70)), 0.78 * 255, 3);
  EXPECT_EQ(qAlpha(at(image, 50, 61)), 255) << "the open mouth, over the faded body";
}

TEST_F(MascotPainterTest, TheFixedOvalsAreBlurredOncePerSize) {
  BlurCache::clear();
  for (int frame = 0; frame < 5; ++frame)
    imageOf(frameOf(MascotMood::celebrate, 0.1 * frame, false));  // hopping and squashing
  EXPECT_EQ(BlurCache::size(), 1);
  imageOf(frameOf(MascotMood::idle, 0, false), 2 * canvasSide);
  EXPECT_EQ(BlurCache::size(), 2);
  imageOf(frameOf(MascotMood::sleepy, 3, false), 2 * canvasSide);
  EXPECT_EQ(BlurCache::size(), 2);
  BlurCache::clear();
}

}  // namespace
