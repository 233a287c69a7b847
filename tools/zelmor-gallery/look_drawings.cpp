/*
 * Builds the drawings of the small server widgets: flags, latencies and loads. A drawing here
 * joins a factory, which reads its settings from FrameOptions, with a list of frames, each a
 * caption and the keys that set it apart from the defaults. Helpers turn the text of shared keys
 * into Latency, ServerLoad and layout direction. A value that cannot be read is reported through
 * addError() and the widget is still made; only an unreadable flag file yields no widget.
 */
#include "tools/zelmor-gallery/look_drawings.h"

#include <QCoroTask>
#include <QFile>
#include <memory>

#include "core/servers/server.h"
#include "core/servers/server_flags.h"
#include "l10n/strings.h"
#include "ui/widgets/flag_circle.h"
#include "ui/widgets/latency_badge.h"
#include "ui/widgets/load_line.h"
#include "ui/widgets/load_pill.h"
#include "ui/widgets/ping_text.h"
#include "ui/widgets/server_flag.h"

namespace zelmor::gallery {

namespace {

using Keys = QMap<QString, QString>;
using Frames = QList<QPair<QString, Keys>>;

// The flag path of the image a frame hands in with flag=.
const QString galleryFlagPath = QStringLiteral("/flags/gallery-frame");

// Reads two independent keys: ms=120 gives 120 and not measuring, measuring=1 alone gives no value
// and measuring. Leaving ms out is the same as ms=none.
Latency latencyOf(FrameOptions& options) {
  const bool measuring = options.flag(QStringLiteral("measuring"), false);
  const QString ms = options.text(QStringLiteral("ms"), QStringLiteral("none"));
  if (ms == QStringLiteral("none")) return Latency(std::nullopt, measuring);
  bool ok = false;
  const int value = ms.toInt(&ok);
  // Text such as 12.5 is not a whole number: `ok` stays false, the error is recorded and the
  // latency has no value.
  if (!ok || value < 0) options.addError(QStringLiteral("ms is a whole number or none, not ") + ms);
  return Latency(ok ? std::optional<int>(value) : std::nullopt, measuring);
}

// Finds the class whose server_load::name() equals the text, so the accepted spellings are defined
// there. An empty result has two meanings: `none` was asked for and allowed, or the name was
// unknown and an error was added. `fallback` is used when the frame has no load key.
std::optional<ServerLoad> loadOf(FrameOptions& options, const QString& fallback, bool allowNone) {
  const QString name = options.text(QStringLiteral("load"), fallback);
  if (allowNone && name == QStringLiteral("none")) return std::nullopt;
  for (const ServerLoad load :
       {ServerLoad::free, ServerLoad::medium, ServerLoad::crowded, ServerLoad::down, ServerLoad::closed}) {
    if (server_load::name(load) == name) return load;
  }
  // Both texts go into one arg() call, which fills the places in a single pass, so a % sign in the
  // name given is not taken for a place marker.
  options.addError(QStringLiteral("load is a load class%1, not %2")
                       .arg(allowNone ? QStringLiteral(" or none") : QString(), name));
  return std::nullopt;
}

// Sets a direction only for rtl=1; otherwise the widget keeps the one it has.
void direct(QWidget& widget, FrameOptions& options) {
  if (options.flag(QStringLiteral("rtl"), false)) widget.setLayoutDirection(Qt::RightToLeft);
}

// The numbers come in neighbouring pairs (99 and 100, 119 and 120, 249 and 250, 299 and 300), so a
// change of look between the two shows side by side.
const QStringList latencies = {QStringLiteral("none"), QStringLiteral("measuring"), QStringLiteral("99"),
                               QStringLiteral("100"),  QStringLiteral("119"),       QStringLiteral("120"),
                               QStringLiteral("249"),  QStringLiteral("250"),       QStringLiteral("299"),
                               QStringLiteral("300")};

// Turns the list into frames for both the badge and the ping text. "measuring" becomes measuring=1
// with no ms key; "none" keeps its caption and passes ms=none; "99" is captioned "99 ms" and
// passes ms=99.
Frames latencyFrames() {
  Frames frames;
  for (const QString& latency : latencies) {
    if (latency == QStringLiteral("measuring")) {
      frames.append({latency, Keys{{QStringLiteral("measuring"), QStringLiteral("1")}}});
    } else {
      frames.append({latency == QStringLiteral("none") ? latency : latency + QStringLiteral(" ms"),
                     Keys{{QStringLiteral("ms"), latency}}});
    }
  }
  return frames;
}

QList<Drawing> makeAll() {
  // The captions read the English texts.
  if (Strings::code().isEmpty()) QCoro::waitFor(Strings::load(QStringLiteral("en")));
  QList<Drawing> drawings;

  // Countries are given both as codes (DE, UK) and as full names (Netherlands, Canada), while the
  // captions are short codes, so both ways of writing a country are drawn.
  Frames flagFrames;
  for (const auto& [caption, country] :
       {std::pair{"DE", "DE"}, std::pair{"NL", "Netherlands"}, std::pair{"US", "United States"},
        std::pair{"UK", "UK"}, std::pair{"CA", "Canada"}, std::pair{"SG", "SG"},
        std::pair{"AU", "Australia"}})
    flagFrames.append({QLatin1String(caption), Keys{{QStringLiteral("country"), QLatin1String(country)}}});
  flagFrames.append({QStringLiteral("FR"), Keys{{QStringLiteral("country"), QStringLiteral("FR")}}});
  // No such country exists, so this shows what the flag does with a name it cannot match.
  flagFrames.append(
      {QStringLiteral("unknown"), Keys{{QStringLiteral("country"), QStringLiteral("Atlantis")}}});
  flagFrames.append({QStringLiteral("DE, ring"), Keys{{QStringLiteral("country"), QStringLiteral("DE")},
                                                      {QStringLiteral("ring"), QStringLiteral("1")}}});
  flagFrames.append({QStringLiteral("FR, ring"), Keys{{QStringLiteral("country"), QStringLiteral("FR")},
                                                      {QStringLiteral("ring"), QStringLiteral("1")}}});
  // Half the default diameter of 44, to show the flag at a small size.
  flagFrames.append({QStringLiteral("US 22"), Keys{{QStringLiteral("country"), QStringLiteral("US")},
                                                   {QStringLiteral("diameter"), QStringLiteral("22")}}});
  drawings.append(Drawing{
      QStringLiteral("serverflag"),
      [](FrameOptions& options) -> std::unique_ptr<QWidget> {
        // Each frame gets a server of its own, so a flag path set for one frame does not carry
        // over to the next.
        auto server = std::make_shared<Server>();
        server->hostname = QStringLiteral("gallery.example");
        server->location = QStringLiteral("Gallery");
        server->country = options.text(QStringLiteral("country"), QStringLiteral("DE"));
        // None of the listed frames sets this key. Without it the server's flag path is not
        // touched and the stored flags are left alone.
        const QString file = options.text(QStringLiteral("flag"), {});
        if (!file.isEmpty()) {
          QFile image(file);
          if (!image.open(QIODevice::ReadOnly)) {
            options.addError(QStringLiteral("cannot read the flag file ") + file);
            // The one case here with no widget, so whoever calls the factory must be ready for
            // null.
            return nullptr;
          }
          server->flag = galleryFlagPath;
          // The path is the same for each image handed in, so the flags kept from an earlier frame
          // are dropped before the new one is stored.
          ServerFlags::resetForTesting();
          // Reads at most one byte past the limit. A file that is too big still measures as too
          // big, instead of being cut to a size that fits, and a huge one is not read whole.
          ServerFlags::storeForTesting(galleryFlagPath, image.read(ServerFlags::maxImageBytes + 1));
        }
        const qreal diameter = options.number(QStringLiteral("diameter"), 44, 1, 1000);
        const bool ring = options.flag(QStringLiteral("ring"), false);
        return std::make_unique<ServerFlag>(server, diameter, ring);
      },
      {},
      flagFrames,
  });

  drawings.append(Drawing{
      QStringLiteral("flagcircle"),
      [](FrameOptions& options) -> std::unique_ptr<QWidget> {
        // An empty code stands for no code at all. The frame captioned "none" has to pass the key
        // with an empty value, as leaving it out would give nl.
        const QString code = options.text(QStringLiteral("code"), QStringLiteral("nl"));
        return std::make_unique<FlagCircle>(code.isEmpty() ? std::nullopt : std::optional<QString>(code),
                                            options.number(QStringLiteral("diameter"), 44, 1, 1000),
                                            options.flag(QStringLiteral("ring"), false));
      },
      {},
      {{QStringLiteral("nl"), {}},
       {QStringLiteral("nl, ring"), Keys{{QStringLiteral("ring"), QStringLiteral("1")}}},
       {QStringLiteral("gb"), Keys{{QStringLiteral("code"), QStringLiteral("gb")}}},
       {QStringLiteral("gb, ring"),
        Keys{{QStringLiteral("code"), QStringLiteral("gb")}, {QStringLiteral("ring"), QStringLiteral("1")}}},
       {QStringLiteral("France"), Keys{{QStringLiteral("code"), QStringLiteral("France")}}},
       {QStringLiteral("France, ring"), Keys{{QStringLiteral("code"), QStringLiteral("France")},
                                             {QStringLiteral("ring"), QStringLiteral("1")}}},
       {QStringLiteral("none"), Keys{{QStringLiteral("code"), QString()}}}},
  });

  drawings.append(Drawing{
      QStringLiteral("latencybadge"),
      [](FrameOptions& options) -> std::unique_ptr<QWidget> {
        auto badge = std::make_unique<LatencyBadge>(latencyOf(options));
        direct(*badge, options);
        // The badge has no layout around it to size it, so it takes its own size hint, after the
        // direction is set.
        badge->resize(badge->sizeHint());
        return badge;
      },
      {},
      latencyFrames(),
  });

  drawings.append(Drawing{
      QStringLiteral("pingtext"),
      [](FrameOptions& options) -> std::unique_ptr<QWidget> {
        const Latency latency = latencyOf(options);
        // The size is read as a number from 1 to 200 and cut to a whole one, so 13.7 becomes 13.
        // Unlike the badge, this drawing does not read rtl.
        auto text = std::make_unique<PingText>(
            latency, static_cast<int>(options.number(QStringLiteral("size"), 13, 1, 200)));
        text->resize(text->sizeHint());
        return text;
      },
      {},
      latencyFrames(),
  });

  Frames pillFrames;
  // These names go back through loadOf(), so they must match server_load::name().
  for (const char* load : {"free", "medium", "crowded", "down", "closed"})
    pillFrames.append({QLatin1String(load), Keys{{QStringLiteral("load"), QLatin1String(load)}}});
  drawings.append(Drawing{
      QStringLiteral("loadpill"),
      [](FrameOptions& options) -> std::unique_ptr<QWidget> {
        // A pill has to have a class, so `none` is refused here. After an error it falls back to
        // free, and the frame is still drawn.
        const std::optional<ServerLoad> load = loadOf(options, QStringLiteral("free"), false);
        auto pill = std::make_unique<LoadPill>(load.value_or(ServerLoad::free));
        direct(*pill, options);
        pill->resize(pill->sizeHint());
        return pill;
      },
      {},
      pillFrames,
  });

  Frames lineFrames;
  // Five cases in two directions, ten frames in all. rtl is passed as 0 as well as 1, so both
  // passes have the same keys.
  for (const bool rtl : {false, true}) {
    const QString direction = rtl ? QStringLiteral(", rtl") : QString();
    const QString rtlFlag = rtl ? QStringLiteral("1") : QStringLiteral("0");
    lineFrames.append(
        {QStringLiteral("free 0.01") + direction, Keys{{QStringLiteral("load"), QStringLiteral("free")},
                                                       {QStringLiteral("fraction"), QStringLiteral("0.01")},
                                                       {QStringLiteral("rtl"), rtlFlag}}});
    lineFrames.append(
        {QStringLiteral("medium 0.5") + direction, Keys{{QStringLiteral("load"), QStringLiteral("medium")},
                                                        {QStringLiteral("fraction"), QStringLiteral("0.5")},
                                                        {QStringLiteral("rtl"), rtlFlag}}});
    // A fraction above 1 shows what the line does with more than a full load; 0.01 above is the
    // other end, almost empty.
    lineFrames.append(
        {QStringLiteral("crowded 1.7") + direction, Keys{{QStringLiteral("load"), QStringLiteral("crowded")},
                                                         {QStringLiteral("fraction"), QStringLiteral("1.7")},
                                                         {QStringLiteral("rtl"), rtlFlag}}});
    // No load or fraction is given, so both are none and only the pending flag sets this frame
    // apart from the next.
    lineFrames.append(
        {QStringLiteral("pending") + direction,
         Keys{{QStringLiteral("pending"), QStringLiteral("1")}, {QStringLiteral("rtl"), rtlFlag}}});
    lineFrames.append({QStringLiteral("none") + direction, Keys{{QStringLiteral("rtl"), rtlFlag}}});
  }
  drawings.append(Drawing{
      QStringLiteral("loadline"),
      [](FrameOptions& options) -> std::unique_ptr<QWidget> {
        const std::optional<ServerLoad> load = loadOf(options, QStringLiteral("none"), true);
        const QString fractionText = options.text(QStringLiteral("fraction"), QStringLiteral("none"));
        std::optional<double> fraction;
        if (fractionText != QStringLiteral("none")) {
          bool ok = false;
          fraction = fractionText.toDouble(&ok);
          if (!ok) options.addError(QStringLiteral("fraction is a number or none, not ") + fractionText);
        }
        auto line =
            std::make_unique<LoadLine>(load, fraction, options.flag(QStringLiteral("pending"), false));
        direct(*line, options);
        // Only the width can be chosen, from 20 to 4000 with 200 as the default; the height is the
        // widget's own constant.
        line->resize(static_cast<int>(options.number(QStringLiteral("width"), 200, 20, 4000)),
                     LoadLine::height);
        return line;
      },
      {},
      lineFrames,
  });

  return drawings;
}

}  // namespace

// The first call builds the list and may wait for the English texts to load; later calls return
// the same list.
const QList<Drawing>& LookDrawings::all() {
  static const QList<Drawing> drawings = makeAll();
  return drawings;
}

}  // namespace zelmor::gallery
