/*
 * Decides whether a usage event may go out and hands it, with the context properties added, to the
 * uploader or to a test's observer. The consent, observer, uploader and HTTP client sit in one
 * process-wide State that the static methods share. `load` reads the stored consent and may start
 * the uploader; `setAllowed` changes it later, making the uploader on the first yes and switching
 * its opt-out afterwards. `track` and `setUserProperty` check the consent first, and an observer
 * takes precedence over the uploader.
 */
#include "core/analytics/analytics.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include "core/analytics/desktop_amplitude.h"
#include "core/app_config.h"
#include "core/app_info.h"
#include "core/app_log.h"
#include "core/device/device_identity.h"
#include "core/platform/preferences.h"
#include "core/platform/qt_http_client.h"
#include "core/random_uuid.h"
#include "core/runtime/clock.h"

namespace zelmor {

namespace {

const QString consentKey = QStringLiteral("analyticsConsent");
const QString analyticsIdKey = QStringLiteral("analytics.id");

struct State {
  bool allowed = false;
  Analytics::Observer observer;
  std::shared_ptr<DesktopAmplitude> uploader;
  std::shared_ptr<HttpClient> client;
};

State& state() {
  static State instance;
  return instance;
}

// The uploader and its Qt client live no longer than the application object they work under.
void dropUploader() {
  state().uploader.reset();
  state().client.reset();
}

std::shared_ptr<HttpClient> uploadClient() {
  if (state().client) return state().client;
  QtHttpClient::Options options;
  const QString caFile = AppConfig::apiCaCertificates();
  if (!caFile.isEmpty()) {
    options.extraCaCertificates = QtHttpClient::certificatesFromFile(caFile);
    if (options.extraCaCertificates.isEmpty())
      AppLog::quietFailure(QStringLiteral("Analytics"), QStringLiteral("reading ") + caFile,
                           QStringLiteral("no certificates"));
  }
  // Kept outside State, so `resetForTesting` does not lead to a second registration. Without an
  // application object it stays false, and the next client made tries again.
  static bool dropsWithTheApplication = false;
  if (!dropsWithTheApplication && QCoreApplication::instance()) {
    qAddPostRoutine(dropUploader);
    dropsWithTheApplication = true;
  }
  return state().client = std::make_shared<QtHttpClient>(std::move(options));
}

bool isUuid(const QString& text) {
  static const QRegularExpression form(
      QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
  return form.match(text).hasMatch();
}

}  // namespace

void Analytics::load() {
  if (!Preferences::isLoaded()) Preferences::load();
  // A stored consent wins even when it is false: with consent false and "privacyAnswered" true the
  // result is false. The second key decides when the first is missing.
  state().allowed = Preferences::boolValue(consentKey)
                        .value_or(Preferences::boolValue(QStringLiteral("privacyAnswered")).value_or(false));
  if (state().allowed) _start();
}

bool Analytics::allowed() {
  return state().allowed;
}

void Analytics::setAllowed(bool allowed) {
  // Read before the assignment, since a repeated true must neither send the context nor track the
  // event again.
  const bool was = state().allowed;
  state().allowed = allowed;
  if (Preferences::isLoaded()) Preferences::setBool(consentKey, allowed);
  if (!allowed) {
    if (state().uploader) state().uploader->setOptOut(true);
    return;
  }
  if (was) return;
  if (!state().uploader) {
    _start();
  } else {
    // The opt-out has to end first: the uploader drops what is added while opted out, so the
    // context would be lost.
    state().uploader->setOptOut(false);
    _sendContext();
  }
  track(QStringLiteral("analytics_allowed"));
}

QCoro::Task<> Analytics::flush() {
  // This copy keeps the uploader alive across the wait, even when the shared state lets go of it
  // meanwhile.
  const std::shared_ptr<DesktopAmplitude> uploader = state().uploader;
  if (uploader) co_await uploader->close();
}

void Analytics::_start() {
  if (state().uploader || state().observer) return;
  state().uploader = std::make_shared<DesktopAmplitude>(
      AppConfig::analyticsApiKey(), AppConfig::analyticsHost(), analyticsId(), uploadClient());
  // `start` loads the events stored by an earlier run, so they stand ahead of the context in the
  // queue. Until it has run, the uploader saves nothing.
  state().uploader->start();
  _sendContext();
}

void Analytics::_sendContext() {
  if (state().uploader) state().uploader->identify(_context());
}

std::optional<QString> Analytics::analyticsId() {
  if (!DeviceIdentity::knownInstallId()) return std::nullopt;
  const std::optional<QString> kept = Preferences::textValue(analyticsIdKey);
  // A kept text of another form, such as a lower-case UUID, is replaced by a new id.
  if (kept && isUuid(*kept)) return kept;
  const QString made = randomUuid();
  Preferences::setText(analyticsIdKey, made);
  return made;
}

std::shared_ptr<DesktopAmplitude> Analytics::uploader() {
  return state().uploader;
}

void Analytics::track(const QString& name, const Properties& properties) {
  if (!state().allowed) return;
  if (!state().observer && !state().uploader) return;
  Properties event = _context();
  if (properties.is_object()) {
    // A null is skipped instead of copied, so {"timezone": null} leaves the context's time zone in
    // place.
    for (const auto& [key, value] : properties.items())
      if (!value.is_null()) event[key] = value;
  }
  if (state().observer)
    state().observer(name, event);
  else
    state().uploader->track(name, event);
}

void Analytics::setUserProperty(const QString& name, const nlohmann::ordered_json& value) {
  if (!state().allowed || (!state().observer && !state().uploader)) return;
  Properties properties = Properties::object();
  properties[name.toStdString()] = value;
  if (state().observer)
    state().observer(QStringLiteral("$identify"), properties);
  else
    state().uploader->identify(properties);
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

void Analytics::setClientForTesting(std::shared_ptr<HttpClient> client) {
  // Takes effect for an uploader made afterwards, as `_start` passes the client to the
  // constructor.
  state().client = std::move(client);
}

void Analytics::resetForTesting() {
  state() = State{};
}

}  // namespace zelmor
