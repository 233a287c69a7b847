#include "core/analytics/analytics.h"

#include <QDateTime>
#include <QLocale>

#include "core/app_info.h"
#include "core/platform/preferences.h"
#include "core/runtime/clock.h"

namespace zelmor {

namespace {

struct State {
  bool allowed = false;
  Analytics::Observer observer;
};

State& state() {
  static State instance;
  return instance;
}

}  // namespace

void Analytics::load() {
  if (!Preferences::isLoaded()) Preferences::load();
  state().allowed = Preferences::boolValue(QStringLiteral("analyticsConsent"))
                        .value_or(Preferences::boolValue(QStringLiteral("privacyAnswered")).value_or(false));
}

bool Analytics::allowed() {
  return state().allowed;
}

void Analytics::track(const QString& name, const Properties& properties) {
  if (!state().allowed) return;
  // The uploader arrives later; until then only a test's observer takes events.
  if (!state().observer) return;
  Properties event = _context();
  if (properties.is_object()) {
    for (const auto& [key, value] : properties.items())
      if (!value.is_null()) event[key] = value;
  }
  state().observer(name, event);
}

void Analytics::setUserProperty(const QString& name, const nlohmann::ordered_json& value) {
  if (!state().allowed || !state().observer) return;
  Properties properties = Properties::object();
  properties[name.toStdString()] = value;
  state().observer(QStringLiteral("$identify"), properties);
}

QString Analytics::timeZone() {
  const QString fromChannel = AppInfo::timeZone();
  if (!fromChannel.isEmpty()) return fromChannel;
  return Clock::current().now().toLocalTime().timeZoneAbbreviation();
}

Analytics::Properties Analytics::_context() {
  Properties context = Properties::object();
  context["timezone"] = timeZone().toStdString();
  // Qt's locale already maps obsolete country codes to current ones.
  const QLocale::Territory territory = QLocale::system().territory();
  const QString region = territory == QLocale::AnyTerritory ? QString() : QLocale::territoryToCode(territory);
  if (!region.isEmpty()) context["device_region"] = region.toStdString();
  return context;
}

void Analytics::observeForTesting(Observer observer) {
  state().observer = std::move(observer);
}

void Analytics::resetForTesting() {
  state() = State{};
}

}  // namespace zelmor
