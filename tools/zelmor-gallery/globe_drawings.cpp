#include "tools/zelmor-gallery/globe_drawings.h"

#include <QPainter>
#include <cmath>
#include <memory>
#include <vector>

#include "core/runtime/clock.h"
#include "ui/palette.h"
#include "ui/widgets/dot_globe.h"
#include "ui/widgets/frame_listener.h"
#include "ui/widgets/globe_dial.h"
#include "ui/widgets/globe_dial_painter.h"
#include "ui/widgets/globe_dial_sphere.h"

namespace zelmor::gallery {

namespace {

using Keys = QMap<QString, QString>;

const QList<QPair<QString, GlobeMode>> kModes = {{QStringLiteral("idle"), GlobeMode::idle},
                                                 {QStringLiteral("spinning"), GlobeMode::spinning},
                                                 {QStringLiteral("protected"), GlobeMode::protected_},
                                                 {QStringLiteral("failed"), GlobeMode::failed}};

const QList<QPair<QString, HeroState>> kStates = {{QStringLiteral("disconnected"), HeroState::disconnected},
                                                  {QStringLiteral("connecting"), HeroState::connecting},
                                                  {QStringLiteral("connected"), HeroState::connected},
                                                  {QStringLiteral("disconnecting"), HeroState::disconnecting},
                                                  {QStringLiteral("failed"), HeroState::failed}};

// Exact, case-sensitive match; nullopt leaves it to the caller to report the name.
template <typename T>
std::optional<T> named(const QList<QPair<QString, T>>& names, const QString& name) {
  for (const auto& [text, value] : names) {
    if (text == name) return value;
  }
  return std::nullopt;
}

template <typename T>
QStringList namesOf(const QList<QPair<QString, T>>& names) {
  QStringList result;
  for (const auto& pair : names)
    result.append(pair.first);
  return result;
}

// An absent key means London, while an empty one asks for no point and is no error. An unknown
// city also gives no point, but with an error that stops the rendering.
std::optional<GeoPoint> pointOf(FrameOptions& options) {
  const QString city = options.text(QStringLiteral("point"), QStringLiteral("London"));
  if (city.isEmpty()) return std::nullopt;
  const auto point = GeoPoint::city(city);
  if (!point) options.addError(QStringLiteral("point is a hub city or empty, not ") + city);
  return point;
}

// The colours the dial gives the globe in the state that shows the mode.
HeroState stateShowing(GlobeMode mode) {
  switch (mode) {
    case GlobeMode::spinning:
      return HeroState::connecting;
    case GlobeMode::protected_:
      return HeroState::connected;
    case GlobeMode::failed:
      return HeroState::failed;
    // Idle leaves the switch for the shared return; with no default label, the compiler can warn
    // about a mode added later and not handled.
    case GlobeMode::idle:
      break;
  }
  return HeroState::disconnected;
}

// The dot globe alone, at a fixed view; its time is the gallery's.
class GlobeView : public QWidget {
public:
  // The listener's callback is empty because only its seconds() is used, at the moment of
  // painting. A fractional size is rounded up, so 240.5 gives a widget of 241 pixels a side.
  GlobeView(double size, GlobeMode mode, std::optional<GeoPoint> point, GlobeSpin spin)
      : _mode(mode), _point(point), _spin(spin), _time([] {}) {
    const int side = static_cast<int>(std::ceil(size));
    resize(side, side);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const HeroState state = stateShowing(_mode);
    DotGlobe::paint(painter, QSizeF(size()), GlobeDialSphere::dotColour(state), _mode,
                    GlobeDialSphere::markerColour(state), false, _time.seconds(), _spin, _point);
  }

private:
  GlobeMode _mode;
  std::optional<GeoPoint> _point;
  GlobeSpin _spin;
  FrameListener _time;
};

// Rounds to milliseconds just as the renderer does for t, so a call set for t falls exactly on its
// last step.
std::chrono::milliseconds delayOf(double seconds) {
  return std::chrono::milliseconds(std::llround(seconds * 1000));
}

// The dial in a frame of its square and bleed, with the state changes it was asked for.
class DialView : public QWidget {
public:
  // The bleed is added on both sides and the dial moved in by it, so what it paints outside its
  // square is not cut off. The dark palette sets the bleed whatever the theme, which keeps the
  // frame the same size in both.
  DialView(double size, HeroState state, std::optional<GeoPoint> point) {
    const int bleed = static_cast<int>(std::ceil(GlobeDialPainter::bleed(size, Palette::dark())));
    const int side = static_cast<int>(std::ceil(size));
    resize(side + 2 * bleed, side + 2 * bleed);
    _dial = new GlobeDial(size, state, point, this);
    _dial->move(bleed, bleed);
  }

  void changeAt(double seconds, HeroState state) {
    _changes.push_back(
        Clock::current().callAfter(delayOf(seconds), [this, state] { _dial->setState(state); }));
  }
  // The frame painted at `seconds` shows that moment, not the ticker's last frame before it.
  void frameAt(double seconds) {
    // At t = 1.035 the renderer steps from 1033 ms to 1035 ms, between two regular frames, and
    // this call ticks the dial there.
    _changes.push_back(Clock::current().callAfter(delayOf(seconds), [this] { _dial->tick(); }));
  }

private:
  GlobeDial* _dial;
  // Holds the handles of the scheduled calls for the life of the view. As a member it is destroyed
  // before QWidget's destructor deletes the dial that the calls use.
  std::vector<std::unique_ptr<ScheduledCall>> _changes;
};

// A wrong mode does not end the function early: the remaining keys must still be read, or the
// renderer would also report them as unknown.
std::unique_ptr<QWidget> makeGlobe(FrameOptions& options) {
  const QString modeName = options.text(QStringLiteral("mode"), QStringLiteral("protected"));
  const auto mode = named(kModes, modeName);
  if (!mode) {
    options.addError(
        QStringLiteral("mode is one of %1, not %2").arg(namesOf(kModes).join(QLatin1Char('|')), modeName));
  }
  const double size = options.number(QStringLiteral("size"), 240, 16, 2000);
  const auto point = pointOf(options);
  // Where the dial's view settles: on the point, at its capped tilt.
  GlobeSpin spin;
  // Runs before the two reads below because its result is their fallback: lon and tilt each
  // replace one angle and leave the other where the dial would settle.
  spin.advance(mode.value_or(GlobeMode::idle), point, true, 0);
  spin.lon = options.number(QStringLiteral("lon"), spin.lon, -180, 180);
  spin.tilt = options.number(QStringLiteral("tilt"), spin.tilt, -90, 90);
  return std::make_unique<GlobeView>(size, mode.value_or(GlobeMode::idle), point, spin);
}

std::unique_ptr<QWidget> makeDial(FrameOptions& options) {
  const QString stateName = options.text(QStringLiteral("state"), QStringLiteral("connected"));
  const auto state = named(kStates, stateName);
  if (!state) {
    options.addError(
        QStringLiteral("state is one of %1, not %2").arg(namesOf(kStates).join(QLatin1Char('|')), stateName));
  }
  const double size = options.number(QStringLiteral("size"), 240, 40, 2000);
  // The view is built before "at" is parsed, since the changes are scheduled on it and count their
  // seconds from here.
  auto view = std::make_unique<DialView>(size, state.value_or(HeroState::disconnected), pointOf(options));
  const QString changes = options.text(QStringLiteral("at"), QString());
  for (const QString& change : changes.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    // In "connected@1" the sign is at 9, giving the state "connected" and 1 second. A position of
    // 0 or -1 means no state name or no sign; ok then stays false and the entry is refused.
    const qsizetype at = change.indexOf(QLatin1Char('@'));
    bool ok = false;
    const double seconds = at > 0 ? change.mid(at + 1).toDouble(&ok) : 0;
    const auto next = at > 0 ? named(kStates, change.left(at)) : std::nullopt;
    // The range is the one t allows, and the negated form also refuses NaN. A bad entry is
    // skipped, not fatal, so each one gets its own error.
    if (!next || !ok || !(seconds >= 0 && seconds <= 600)) {
      options.addError(QStringLiteral("at is <state>@<seconds>,..., not ") + change);
      continue;
    }
    view->changeAt(seconds, *next);
  }
  // Without t the renderer runs until the dial settles, so there is no moment to tick for.
  if (options.t) view->frameAt(*options.t);
  return view;
}

// Gives one frame per time, with the same keys and its own t. Captions count from `from`: with
// from = 1, t = 0.9 reads "-0.1 s", t = 1 "+0 s" and t = 1.15 "+0.15 s".
QList<QPair<QString, Keys>> stripOf(const Keys& keys, const QList<double>& times, double from) {
  QList<QPair<QString, Keys>> frames;
  for (const double t : times) {
    Keys frame = keys;
    frame.insert(QStringLiteral("t"), QString::number(t));
    // Rounding to thousandths removes the floating-point remainder of the subtraction.
    const double offset = std::round((t - from) * 1000) / 1000;
    frames.append(
        {QStringLiteral("%1%2 s").arg(offset >= 0 ? QStringLiteral("+") : QString(), QString::number(offset)),
         frame});
  }
  return frames;
}

}  // namespace

// Four modes, each with and without a point, make eight frames. Those for London leave the key out
// and rely on its default in pointOf; the others set it to empty text.
const QList<Drawing>& GlobeDrawings::globe() {
  static const QList<Drawing> drawings = [] {
    QList<QPair<QString, Keys>> frames;
    for (const auto& [name, mode] : kModes) {
      for (const bool london : {true, false}) {
        Keys keys{{QStringLiteral("mode"), name}, {QStringLiteral("t"), QStringLiteral("0.6")}};
        if (!london) keys.insert(QStringLiteral("point"), QString());
        frames.append({name + (london ? QStringLiteral(", London") : QStringLiteral(", no point")), keys});
      }
    }
    return QList<Drawing>{Drawing{QStringLiteral("globe"), makeGlobe, {}, frames}};
  }();
  return drawings;
}

const QList<Drawing>& GlobeDrawings::dial() {
  static const QList<Drawing> drawings = [] {
    QList<QPair<QString, Keys>> states;
    for (const auto& [name, state] : kStates)
      states.append(
          {name, Keys{{QStringLiteral("state"), name}, {QStringLiteral("t"), QStringLiteral("2")}}});
    // The change comes at 1 s, which is also the `from` passed to stripOf below, so the captions
    // show the time since the change. If one is moved, the other has to follow.
    const Keys connect{{QStringLiteral("state"), QStringLiteral("connecting")},
                       {QStringLiteral("at"), QStringLiteral("connected@1")},
                       {QStringLiteral("size"), QStringLiteral("200")}};
    const Keys failure{{QStringLiteral("state"), QStringLiteral("connecting")},
                       {QStringLiteral("at"), QStringLiteral("failed@1")},
                       {QStringLiteral("size"), QStringLiteral("200")}};
    // The strip for connecting starts 0.1 s before the change and ends 1.2 s after it, as the pop
    // ends. The one for failure starts on the change, and its last frame, at +0.45 s, lies just
    // past the swings.
    return QList<Drawing>{
        Drawing{QStringLiteral("dial"), makeDial, {}, states},
        // From connecting to connected: the ripple (1.1 s) and the sphere's pop (1.2 s).
        Drawing{QStringLiteral("dial-connect"),
                makeDial,
                {},
                stripOf(connect, {0.9, 1.05, 1.15, 1.3, 1.5, 1.8, 2.2}, 1)},
        // After a failure: three damped swings in 0.42 s.
        Drawing{QStringLiteral("dial-failure"),
                makeDial,
                {},
                stripOf(failure, {1, 1.035, 1.07, 1.105, 1.14, 1.21, 1.28, 1.45}, 1)},
    };
  }();
  return drawings;
}

}  // namespace zelmor::gallery
