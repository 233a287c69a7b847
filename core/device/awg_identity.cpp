/*
 * Gets the device's X25519 public key accepted by the configuration API and holds the issued
 * credentials in one process-wide state. `load` has to run before `registerIfNeeded`, or stored
 * credentials go unseen and a new registration may start. A registration takes the pending private
 * key or makes one, posts its public half, then stores the full credentials and drops the pending
 * entry. The OpenSSL helpers at the end report failure as an empty result.
 */
#include "core/device/awg_identity.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include "core/api/config_api.h"
#include "core/config/remote_config.h"
#include "core/device/device_identity.h"
#include "core/device/secure_store.h"
#include "core/platform/bounded_json.h"
#include "core/runtime/shared_task.h"
#include "core/servers/strict_base64.h"

namespace zelmor {

namespace {

// Holds the whole credentials as JSON text, while the pending entry holds just a private key in
// Base64.
const QString keysKey = QStringLiteral("device.awg");
const QString pendingKey = QStringLiteral("device.awg.pending");
// One length serves the private, public and preshared keys, all 32 bytes.
constexpr qsizetype keySize = 32;

struct State {
  std::optional<AwgKeys> keys;
  // Set by `load` alone, so a store that was unavailable then blocks registration until `load`
  // runs again.
  bool storeUnavailable = false;
  SharedTask<std::optional<AwgKeys>> registration;
};

State& state() {
  static State instance;
  return instance;
}

// Lets `Key` release the OpenSSL object on every return path, early failures included.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

}  // namespace

// A missing entry leaves the held keys as they are. Text that is not a JSON object with the
// expected members gives no keys, so the device can register again.
QCoro::Task<> AwgIdentity::load() {
  const SecureRead read = co_await SecureStore::read(keysKey);
  state().storeUnavailable = read.state == SecureReadState::unavailable;
  if (!read.text) co_return;
  const nlohmann::ordered_json stored = parseBoundedJson(*read.text);
  state().keys = AwgKeys::fromJson(stored);
}

std::optional<AwgKeys> AwgIdentity::keys() {
  return state().keys;
}

QCoro::Task<std::optional<AwgKeys>> AwgIdentity::registerIfNeeded(std::vector<ServerPtr> servers) {
  if (state().keys) co_return state().keys;
  // Null entries in the list are skipped, and one server with `awg` is enough.
  const bool offered = std::any_of(servers.begin(), servers.end(),
                                   [](const ServerPtr& server) { return server && server->awg; });
  if (!RemoteConfig::flag(QStringLiteral("awg")) || !offered) co_return std::nullopt;
  // The API call is signed with the device registration, and a new private key must be stored
  // before it is offered, so both are needed before starting.
  if (!DeviceIdentity::registration() || state().storeUnavailable) co_return std::nullopt;
  const auto start = [] { return _registration(); };
  co_return co_await state().registration.join(start);
}

// Resumes with the pending key when it decodes to exactly 32 bytes. An unavailable store ends the
// attempt, because a pending key might exist there and a new one could not be kept.
QCoro::Task<std::optional<AwgKeys>> AwgIdentity::_registration() {
  const SecureRead pending = co_await SecureStore::read(pendingKey);
  if (pending.state == SecureReadState::unavailable) co_return std::nullopt;
  std::optional<QByteArray> privateKey;
  if (pending.text) privateKey = strictBase64(*pending.text);
  // The app writes only valid keys there; anything else is discarded for a new key.
  if (!privateKey || privateKey->size() != keySize) privateKey = co_await _newPrivateKey();
  if (!privateKey) co_return std::nullopt;
  // One retry means at most two posts in a registration: the second runs with `retries` at 0 and
  // cannot start a third.
  co_return co_await _register(std::move(*privateKey), 1);
}

QCoro::Task<std::optional<QByteArray>> AwgIdentity::_newPrivateKey() {
  std::optional<QByteArray> privateKey = generatePrivateKey();
  if (!privateKey) co_return std::nullopt;
  // Never offered before it is kept: a registration that fails later reuses this key.
  if (!co_await SecureStore::write(pendingKey, QString::fromLatin1(privateKey->toBase64())))
    co_return std::nullopt;
  co_return privateKey;
}

// Offers one key and, if it is accepted, turns the answer into held credentials. Exits other than
// the retry leave the pending entry alone, so a later attempt offers the same key.
QCoro::Task<std::optional<AwgKeys>> AwgIdentity::_register(QByteArray privateKey, int retries) {
  const std::optional<QByteArray> publicKey = publicKeyOf(privateKey);
  if (!publicKey) co_return std::nullopt;
  // Passed as a function, so the timestamp in the signature is taken when the headers are asked
  // for, not here.
  const ConfigApi::HeaderSource sign = [] {
    return DeviceIdentity::signature(QStringLiteral("POST"), QStringLiteral("device/awg"));
  };
  nlohmann::ordered_json body = {{"publicKey", publicKey->toBase64().toStdString()}};
  const std::optional<ApiAnswer> answer =
      co_await ConfigApi::exchange(QStringLiteral("device/awg"), std::move(body), sign, true);
  if (!answer) co_return std::nullopt;
  if (answer->status == 200) {
    const auto& object = answer->answer;
    // On JSON that is not an object `find` gives `end()`, so such an answer leaves by the same
    // path as a missing member.
    const auto address = object.find("address");
    const auto preshared = object.find("presharedKey");
    if (address == object.end() || !address->is_string() || preshared == object.end() ||
        !preshared->is_string())
      co_return std::nullopt;
    const QString presharedText = QString::fromStdString(preshared->get_ref<const std::string&>());
    // Decoded just to check the length; the credentials keep the text as issued.
    const std::optional<QByteArray> presharedBytes = strictBase64(presharedText);
    if (!presharedBytes || presharedBytes->size() != keySize) co_return std::nullopt;
    AwgKeys keys{privateKey, presharedText, QString::fromStdString(address->get_ref<const std::string&>())};
    // A refused write keeps the keys for this run (the store notes the failure itself).
    co_await SecureStore::write(keysKey, QString::fromStdString(keys.toJson().dump()));
    // Comes after the write above, so a process that ends between the two still has the private
    // key under the pending name.
    co_await SecureStore::remove(pendingKey);
    state().keys = keys;
    co_return keys;
  }
  // These two statuses are answered with a fresh key, which overwrites the pending one. With
  // `retries` at 0 they end like any other status.
  if ((answer->status == 400 || answer->status == 409) && retries > 0) {
    std::optional<QByteArray> next = co_await _newPrivateKey();
    if (!next) co_return std::nullopt;
    co_return co_await _register(std::move(*next), retries - 1);
  }
  co_return std::nullopt;
}

// The size check comes first because OpenSSL is told to read 32 bytes whatever the array holds.
std::optional<QByteArray> AwgIdentity::publicKeyOf(const QByteArray& privateKey) {
  if (privateKey.size() != keySize) return std::nullopt;
  const Key key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr,
                                             reinterpret_cast<const unsigned char*>(privateKey.constData()),
                                             static_cast<size_t>(keySize)));
  if (!key) return std::nullopt;
  QByteArray publicKey(keySize, '\0');
  // Goes in as the buffer's capacity and comes back as the number of bytes written, hence the
  // second check.
  size_t length = static_cast<size_t>(keySize);
  if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(publicKey.data()), &length) !=
          1 ||
      length != static_cast<size_t>(keySize))
    return std::nullopt;
  return publicKey;
}

std::optional<QByteArray> AwgIdentity::generatePrivateKey() {
  const Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"));
  if (!key) return std::nullopt;
  QByteArray privateKey(keySize, '\0');
  size_t length = static_cast<size_t>(keySize);
  if (EVP_PKEY_get_raw_private_key(key.get(), reinterpret_cast<unsigned char*>(privateKey.data()), &length) !=
          1 ||
      length != static_cast<size_t>(keySize)) {
    // The buffer may already hold key bytes; unlike a plain fill, this wipe is not optimised away.
    OPENSSL_cleanse(privateKey.data(), static_cast<size_t>(privateKey.size()));
    return std::nullopt;
  }
  return privateKey;
}

void AwgIdentity::resetForTesting() {
  state() = State{};
}

}  // namespace zelmor
