/*
 * Describes one drawing, whose factory reads its options, puts the remote configuration and the
 * updater into that state and then builds the screen. Its sheet lists one frame per entry of the
 * state table, plus one without an offer. The options are read afresh for each frame, so one
 * factory serves them all.
 */
#include "tools/zelmor-gallery/update_drawings.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <nlohmann/json.hpp>

#include "core/app_info.h"
#include "core/config/remote_config.h"
#include "core/platform/preferences.h"
#include "core/update/app_update.h"
#include "l10n/strings.h"
#include "ui/update_required_screen.h"

namespace zelmor::gallery {

namespace {

using Keys = QMap<QString, QString>;
using Json = nlohmann::ordered_json;

// Used both to name the sheet's frames and to translate the state option back, so a state added
// here appears in both.
const std::pair<const char*, UpdateState> states[] = {
    {"none", UpdateState::none},
    {"available", UpdateState::available},
    {"downloading", UpdateState::downloading},
    {"ready", UpdateState::ready},
    {"installing", UpdateState::installing},
    {"failed", UpdateState::failed},
};

// The remote configuration in force, as a cached copy in a preference file of the gallery's own.
void useOffer(bool offered) {
  // Without an offer an empty object is still stored, replacing the one an earlier frame wrote.
  // The reset before load makes the new text count, and the file can go once it has been loaded.
  static const QString file =
      QDir::temp().filePath(QStringLiteral("zelmor-gallery-%1.json").arg(QCoreApplication::applicationPid()));
  Preferences::resetForTesting(file);
  Json config = Json::object();
  if (offered) {
    config["update"] = Json{{"windows", Json{{"latestBuild", 300},
                                             {"minBuild", 260},
                                             {"latestVersion", "3.0.0"},
                                             {"page", "https://zelmor.example/download"}}}};
  }
  Preferences::setText(QStringLiteral("remoteConfig"), QString::fromStdString(config.dump()));
  RemoteConfig::resetForTesting();
  RemoteConfig::load();
  QFile::remove(file);
}

QList<Drawing> makeAll() {
  if (Strings::code().isEmpty()) QCoro::waitFor(Strings::load(QStringLiteral("en")));
  // The installed build 250 is below the offer's minimum of 260, which is what makes the update a
  // required one.
  AppInfo::load(QStringLiteral("2.5.0"), 250);
  QList<QPair<QString, Keys>> frames;
  for (const auto& [name, state] : states) {
    Keys keys{{QStringLiteral("state"), QLatin1String(name)}, {QStringLiteral("t"), QStringLiteral("1")}};
    // Only the downloading frame names a progress; the others fall back to 0.
    if (state == UpdateState::downloading) keys.insert(QStringLiteral("progress"), QStringLiteral("0.375"));
    frames.append({QLatin1String(name), keys});
  }
  // Names no state, so the factory falls back to "none".
  frames.append({QStringLiteral("no offer"), Keys{{QStringLiteral("offer"), QStringLiteral("0")},
                                                  {QStringLiteral("t"), QStringLiteral("1")}}});
  return {Drawing{
      QStringLiteral("update-required"),
      [](FrameOptions& options) -> std::unique_ptr<QWidget> {
        const QString stateName = options.text(QStringLiteral("state"), QStringLiteral("none"));
        std::optional<UpdateState> state;
        for (const auto& [name, value] : states) {
          if (stateName == QLatin1String(name)) state = value;
        }
        if (!state) options.addError(QStringLiteral("state is an update state, not ") + stateName);
        const double progress = options.number(QStringLiteral("progress"), 0, 0, 1);
        // The offer and the updater's state are both set before the screen is made, and the state
        // comes after the reset that would clear it.
        useOffer(options.flag(QStringLiteral("offer"), true));
        AppUpdate::resetForTesting();
        AppUpdate::setStateForTesting(state.value_or(UpdateState::none), progress);
        auto screen = std::make_unique<UpdateRequiredScreen>([] {});
        // The arguments are the default and the limits: 480 × 600 unless the options say
        // otherwise, with each side between 200 and 4000.
        screen->resize(static_cast<int>(options.number(QStringLiteral("width"), 480, 200, 4000)),
                       static_cast<int>(options.number(QStringLiteral("height"), 600, 200, 4000)));
        return screen;
      },
      {},
      frames,
  }};
}

}  // namespace

// The first call also loads the texts, if none are loaded yet, and the app's version; later calls
// just return the same list.
const QList<Drawing>& UpdateDrawings::all() {
  static const QList<Drawing> drawings = makeAll();
  return drawings;
}

}  // namespace zelmor::gallery
