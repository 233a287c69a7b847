#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

#include "ui/widgets/frame_listener.h"
#include "ui/widgets/geo_point.h"
#include "ui/widgets/globe_dial_frame.h"
#include "ui/widgets/globe_spin.h"
#include "ui/widgets/hero_state.h"
#include "ui/widgets/tween.h"

namespace zelmor {

class GlobeDialCanvas;

// The large connection picture: a tick ring round a shaded sphere with the dot globe, two stars
// and motion by state. The dial is a square of `size`; it paints on a canvas above it that
// reaches past the square on every side (by GlobeDialPainter::bleed) and lets pointer input
// through. Its time counts from its creation on the shared frame ticker; reduced motion and the
// theme are read at every paint.
class GlobeDial : public QWidget {
  Q_OBJECT

public:
  static constexpr Clock::Duration glowFade{500};
  static constexpr Clock::Duration starFade{400};

  GlobeDial(double size, HeroState state, std::optional<GeoPoint> point, QWidget* parent = nullptr);
  ~GlobeDial() override;

  double dialSize() const { return _size; }
  void setDialSize(double size);
  HeroState state() const { return _state; }
  // A state other than the present one starts its fades; a new `connected` or `failed` marks the
  // time for the ripple and pop or the shake.
  void setState(HeroState state);
  const std::optional<GeoPoint>& point() const { return _point; }
  void setPoint(std::optional<GeoPoint> point);

  double time() const { return _time; }
  std::optional<double> connectedAt() const { return _connectedAt; }
  std::optional<double> failedAt() const { return _failedAt; }
  const GlobeSpin& spin() const { return _spin; }
  // The widget the dial paints on.
  QWidget* canvas() const;
  // How far the canvas reaches past the square on every side, whole pixels.
  int bleed() const;

  // What the frame at the present time shows.
  GlobeDialFrame frame() const;
  // Paints that frame with the square at (0, 0, size), advancing the spin to its time.
  void paintFrame(QPainter& painter);

  QSize sizeHint() const override;

  // A frame at the present time, as the frame ticker gives one: the time moves to now, the globe
  // turns and the canvas repaints. Whoever steps time by hand (the gallery) takes the last frame so.
  void tick();

protected:
  bool event(QEvent* event) override;

private:
  void placeCanvas();

  double _size;
  HeroState _state;
  std::optional<GeoPoint> _point;
  FrameListener _frames;
  double _time = 0;
  GlobeSpin _spin;
  std::optional<double> _connectedAt;
  std::optional<double> _failedAt;
  Tween _glow;
  Tween _lit;
  QPointer<GlobeDialCanvas> _canvas;
};

}  // namespace zelmor
