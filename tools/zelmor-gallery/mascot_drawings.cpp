/*
 * Turns key=value options into a mascot widget ready to be painted. The three drawings share one
 * factory, makeMascot, and differ only in the keys of their frames. The factory reads the options,
 * builds a stage around the mascot and queues later mood changes or taps on the current clock. Bad
 * values are recorded in the options while a widget is still returned.
 */
#include "tools/zelmor-gallery/mascot_drawings.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "core/runtime/clock.h"
#include "ui/widgets/mascot.h"

namespace zelmor::gallery {

namespace {

using Keys = QMap<QString, QString>;

// Serves both to parse mood names and to lay out the "mascot" sheet, so the order here is the
// order of its frames.
constexpr std::array<std::pair<const char*, MascotMood>, 7> moods{{
    {"idle", MascotMood::idle},
    {"happy", MascotMood::happy},
    {"wave", MascotMood::wave},
    {"celebrate", MascotMood::celebrate},
    {"worried", MascotMood::worried},
    {"sleepy", MascotMood::sleepy},
    {"peek", MascotMood::peek},
}};

// The match is exact and case-sensitive. "tap" is no mood and gives nullopt too, so schedule()
// tests for it separately.
std::optional<MascotMood> moodNamed(const QString& name) {
  for (const auto& [moodName, mood] : moods) {
    if (name == QLatin1String(moodName)) return mood;
  }
  return std::nullopt;
}

// A click in the middle of the mascot's square, as a person taps it.
void tap(Mascot& mascot) {
  const QPointF centre = QRectF(mascot.square()).center();
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    // Qt reports the buttons held after the event: left on the press, none on the release.
    QMouseEvent event(type, centre, mascot.mapToGlobal(centre), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&mascot, &event);
  }
}

// Holds the mascot with room for its bleed on every side, and the calls that change it later.
class MascotStage : public QWidget {
public:
  // The margin is rounded up so that a fraction of a pixel is not cut off. With a bleed of 0.3,
  // side 96 gives 28.8, so a margin of 29 and a stage 154 wide.
  MascotStage(MascotMood mood, int side) {
    const int margin = static_cast<int>(std::ceil(Mascot::bleed * side));
    mascot = new Mascot(mood, true, this);
    mascot->setGeometry(margin, margin, side, side);
    resize(side + 2 * margin, side + 2 * margin);
  }

  Mascot* mascot;
  // Members are destroyed before the QWidget base deletes its children, so these handles go while
  // the mascot their callbacks point to still exists.
  std::vector<std::unique_ptr<ScheduledCall>> later;
};

// Reads at=<mood or tap>@<seconds>,... and schedules each on the current clock.
void schedule(MascotStage& stage, FrameOptions& options) {
  const QString at = options.text(QStringLiteral("at"), {});
  if (at.isEmpty()) return;
  for (const QString& item : at.split(QLatin1Char(','))) {
    const qsizetype sign = item.indexOf(QLatin1Char('@'));
    // Rejects both a missing @ (-1) and an empty name before it (0).
    bool ok = sign > 0;
    const double seconds = ok ? item.mid(sign + 1).toDouble(&ok) : 0;
    const QString what = item.left(sign);
    const std::optional<MascotMood> mood = moodNamed(what);
    if (!ok || !(seconds >= 0 && seconds <= 600) || (!mood && what != QStringLiteral("tap"))) {
      options.addError(QStringLiteral("at is <mood or tap>@<seconds>,..., not ") + item);
      continue;
    }
    Mascot* mascot = stage.mascot;
    const auto delay = Clock::Duration(std::llround(seconds * 1000));
    stage.later.push_back(Clock::current().callAfter(delay, [mascot, mood] {
      if (mood) {
        mascot->setMood(*mood);
      } else {
        tap(*mascot);
      }
    }));
  }
}

std::unique_ptr<QWidget> makeMascot(FrameOptions& options) {
  // A mascot never comes to rest: without a time it is shown as it is made.
  if (!options.t) options.t = 0;
  const QString moodName = options.text(QStringLiteral("mood"), QStringLiteral("idle"));
  const std::optional<MascotMood> mood = moodNamed(moodName);
  // An unknown mood falls back to idle below, so the stage can still be built.
  if (!mood) options.addError(QStringLiteral("mood is one of the seven moods, not ") + moodName);
  const int side = static_cast<int>(std::lround(options.number(QStringLiteral("side"), 96, 8, 2000)));
  auto stage = std::make_unique<MascotStage>(mood.value_or(MascotMood::idle), side);
  schedule(*stage, options);
  return stage;
}

QString secondsText(double t) {
  return QStringLiteral("%1 s").arg(t, 0, 'f', 2);
}

QList<Drawing> makeAll() {
  QList<QPair<QString, Keys>> moodFrames;
  for (const auto& [name, mood] : moods) {
    for (const char* t : {"0", "1.1"}) {
      moodFrames.append(
          {QStringLiteral("%1 %2 s").arg(QLatin1String(name), QLatin1String(t)),
           Keys{{QStringLiteral("mood"), QLatin1String(name)}, {QStringLiteral("t"), QLatin1String(t)}}});
    }
  }
  QList<QPair<QString, Keys>> hopFrames;
  // Stops short of the end: the times run 0, 0.13, 0.26 up to 1.17, and 1.3 itself is left out.
  for (int k = 0; k < 10; ++k) {
    const double t = 1.3 * k / 10;
    hopFrames.append({secondsText(t), Keys{{QStringLiteral("mood"), QStringLiteral("celebrate")},
                                           {QStringLiteral("t"), QString::number(t, 'g', 6)}}});
  }
  QList<QPair<QString, Keys>> tapFrames;
  // Both ends are included here, giving eleven frames from 0 to 1 s.
  for (int k = 0; k <= 10; ++k) {
    const double t = k / 10.0;
    tapFrames.append({secondsText(t), Keys{{QStringLiteral("at"), QStringLiteral("tap@0")},
                                           {QStringLiteral("t"), QString::number(t, 'g', 6)}}});
  }
  return {
      Drawing{QStringLiteral("mascot"), makeMascot, {}, moodFrames},
      Drawing{QStringLiteral("mascot-hop"), makeMascot, {}, hopFrames},
      Drawing{QStringLiteral("mascot-tap"), makeMascot, {}, tapFrames},
  };
}

}  // namespace

const QList<Drawing>& MascotDrawings::all() {
  // Built once on first use and kept, so pointers into the list, such as those drawingNamed()
  // returns, stay valid.
  static const QList<Drawing> drawings = makeAll();
  return drawings;
}

}  // namespace zelmor::gallery
