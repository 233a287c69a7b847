#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>

#include "core/device/registration.h"
#include "core/platform/http_client.h"

namespace zelmor {

// The app's identity towards the configuration API: the install id (an upper-case UUID v4 made
// on first use and kept in the secure store), the device's registration with the API, and the
// signature of signed calls made with the registration's secret. Neither the install id nor the
// registration ever reaches a preference, a log line or an event. Event-loop thread only.
class DeviceIdentity {
public:
  // Start-up step: the install id (read or made), then the stored registration.
  static QCoro::Task<> load();

  // The install id: known in this process, read from the secure store, or made and stored there.
  // Null when the store is unavailable, holds an empty text, or refuses a new id (the next call
  // then makes another).
  static QCoro::Task<std::optional<QString>> installId();
  // The install id once `installId` has given it, without waiting.
  static std::optional<QString> knownInstallId();
  // Loads the stored registration unless one is held (the second step of `load`, alone for callers
  // that need no install id). False only when the store is unavailable.
  static QCoro::Task<bool> loadRegistration();

  // Registers the install id with the API (POST "device") and keeps an accepted answer, in memory
  // and in the secure store. Callers at the same time share one call. The registration held
  // afterwards, possibly none.
  static QCoro::Task<std::optional<Registration>> registerDevice();
  static std::optional<Registration> registration();

  // The headers that sign a call of `method` on `path` ("POST", "device/awg") at this moment:
  // "X-Device-Id", "X-Timestamp" (Unix seconds), "X-Device-Sig"; none without a registration.
  static HttpHeaders signature(const QString& method, const QString& path);

  // HMAC-SHA-256 of `message` keyed with `secret`, as 64 lower-case hexadecimal digits.
  static QString _sign(const QString& secret, const QString& message);
  // A new install id from the system's secure random source.
  static QString _newInstallId();

  // Forgets the install id, the registration and any call in flight.
  static void resetForTesting();
};

}  // namespace zelmor
