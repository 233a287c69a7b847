/*
 * Keeps the install id and the API registration in one process-wide state, backed by the secure
 * store, and signs calls with the registration's secret. Registering first obtains the install id,
 * then loads any stored registration, then posts to the API; an accepted answer replaces what was
 * held. Making an id and registering each run through a shared task. Preferences hold two flags
 * that say whether an id or a registration was ever obtained, not the values themselves.
 */
#include "core/device/device_identity.h"

#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <nlohmann/json.hpp>

#include "core/analytics/analytics.h"
#include "core/api/config_api.h"
#include "core/app_config.h"
#include "core/app_info.h"
#include "core/device/secure_store.h"
#include "core/platform/bounded_json.h"
#include "core/platform/preferences.h"
#include "core/random_uuid.h"
#include "core/runtime/clock.h"
#include "core/runtime/shared_task.h"

namespace zelmor {

namespace {

using Json = nlohmann::ordered_json;

const QString installIdKey = QStringLiteral("device.installId");
const QString registrationKey = QStringLiteral("device.registration");
// Kept outside the secure store, so it can still tell that an id existed once the store's entry is
// gone.
const QString hadInstallIdKey = QStringLiteral("device.hadInstallId");
const QString hadRegistrationKey = QStringLiteral("device.hadRegistration");

struct State {
  std::optional<QString> installId;
  std::optional<Registration> registration;
  SharedTask<std::optional<QString>> installIdCall;
  SharedTask<std::optional<Registration>> registerCall;
};

State& state() {
  static State instance;
  return instance;
}

// A copy: QCoro's `co_return` of an lvalue moves from it, which would empty the held value.
std::optional<Registration> currentRegistration() {
  return state().registration;
}

// Makes a new id only when the store says that none exists. An unavailable store gives none, since
// a new id could replace one that merely cannot be read at the moment.
QCoro::Task<std::optional<QString>> readOrMakeInstallId() {
  const SecureRead stored = co_await SecureStore::read(installIdKey);
  switch (stored.state) {
    case SecureReadState::value:
      if (stored.text->isEmpty()) co_return std::nullopt;
      Preferences::setBool(hadInstallIdKey, true);
      state().installId = stored.text;
      co_return stored.text;
    case SecureReadState::unavailable:
      co_return std::nullopt;
    case SecureReadState::missing:
      break;
  }
  const QString made = DeviceIdentity::_newInstallId();
  // Stored before it is held: a refused write leaves the state empty, so no id is used that the
  // next run would not find.
  if (!co_await SecureStore::write(installIdKey, made)) co_return std::nullopt;
  // Read before the flag is set on the next line; the other way round every new id would be
  // tracked as lost.
  const bool hadOne = Preferences::boolValue(hadInstallIdKey).value_or(false);
  Preferences::setBool(hadInstallIdKey, true);
  Analytics::track(hadOne ? QStringLiteral("install_id_lost") : QStringLiteral("install_id_created"),
                   {{"had_registration", Preferences::boolValue(hadRegistrationKey).value_or(false)}});
  state().installId = made;
  co_return made;
}

// A registration already held does not stop the call: it is posted again. Every failure returns
// the registration held at that point, so a failed refresh does not lose the old one.
QCoro::Task<std::optional<Registration>> registerOnce() {
  const std::optional<QString> installId = co_await DeviceIdentity::installId();
  if (!installId) co_return currentRegistration();
  // False means the store could not be read. An empty or malformed entry gives true and the call
  // goes on.
  if (!co_await DeviceIdentity::loadRegistration()) co_return currentRegistration();

  Json body = Json::object();
  body["installId"] = installId->toStdString();
  body["tz"] = Analytics::timeZone().toStdString();
  body["appVersion"] = AppInfo::version().toStdString();
  body["existingUser"] = false;
  body["platform"] = AppConfig::peerPlatform().toStdString();
  const std::optional<QByteArray> answer =
      co_await ConfigApi::send(QStringLiteral("device"), std::move(body));
  if (!answer) co_return currentRegistration();

  const std::optional<Json> object = ConfigApi::answerObject(*answer);
  if (!object) co_return currentRegistration();
  std::optional<Registration> accepted = Registration::fromJson(*object);
  if (!accepted) co_return currentRegistration();
  state().registration = std::move(accepted);
  // Kept in memory for this run even when the store refuses it.
  co_await SecureStore::write(registrationKey, QString::fromStdString(object->dump()));
  Preferences::setBool(hadRegistrationKey, true);
  co_return currentRegistration();
}

}  // namespace

// Neither result is checked, so the stored registration is loaded even when there is no install
// id.
QCoro::Task<> DeviceIdentity::load() {
  co_await installId();
  co_await loadRegistration();
}

QCoro::Task<std::optional<QString>> DeviceIdentity::installId() {
  if (state().installId) co_return knownInstallId();
  // Shared, so that two early callers cannot make two different ids.
  co_return co_await state().installIdCall.join(readOrMakeInstallId);
}

std::optional<QString> DeviceIdentity::knownInstallId() {
  return state().installId;
}

QCoro::Task<bool> DeviceIdentity::loadRegistration() {
  if (state().registration) co_return true;
  const SecureRead stored = co_await SecureStore::read(registrationKey);
  if (stored.state == SecureReadState::unavailable) co_return false;
  // The state is tested again because a registration may have been accepted during the read, and
  // the older stored one must not replace it.
  if (stored.state == SecureReadState::value && !state().registration) {
    const Json parsed = parseBoundedJson(*stored.text);
    if (!parsed.is_discarded() && parsed.is_object()) state().registration = Registration::fromJson(parsed);
  }
  co_return true;
}

// The joined task is returned directly. `registerOnce` asks for the install id through
// `installId`, so it also shares an id call already under way.
QCoro::Task<std::optional<Registration>> DeviceIdentity::registerDevice() {
  return state().registerCall.join(registerOnce);
}

std::optional<Registration> DeviceIdentity::registration() {
  return state().registration;
}

// Nothing here suspends, so the reference into the state stays valid throughout. The same
// `timestamp` text goes into the header and the signed message, as the two have to match.
HttpHeaders DeviceIdentity::signature(const QString& method, const QString& path) {
  const std::optional<Registration>& registration = state().registration;
  if (!registration) return {};
  const QString timestamp = QString::number(Clock::current().now().toSecsSinceEpoch());
  return {{QStringLiteral("X-Device-Id"), registration->deviceId},
          {QStringLiteral("X-Timestamp"), timestamp},
          {QStringLiteral("X-Device-Sig"),
           _sign(registration->secret, method + QLatin1Char('/') + path + timestamp)}};
}

// The secret is used as the UTF-8 bytes of its text, without decoding it first.
QString DeviceIdentity::_sign(const QString& secret, const QString& message) {
  return QString::fromLatin1(
      QMessageAuthenticationCode::hash(message.toUtf8(), secret.toUtf8(), QCryptographicHash::Sha256)
          .toHex());
}

QString DeviceIdentity::_newInstallId() {
  return randomUuid();
}

void DeviceIdentity::resetForTesting() {
  state() = State{};
}

}  // namespace zelmor
