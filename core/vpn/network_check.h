#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

#include "core/platform/http_client.h"
#include "core/vpn/internet_state.h"

namespace zelmor {

// Plain HTTP checks that the app makes itself, on the probe hosts of `AppConfig`: whether the
// machine is on the internet at all (the captive-portal page over http) and whether traffic
// really flows (two downloads over https, trusting "probe.caCertificates" besides the system's).
// Each check makes its own client and destroys it on every path, so no connection outlives a
// check; failures become results, never errors. Event-loop thread only.
class NetworkCheck {
public:
  using ClientFactory = std::function<std::unique_ptr<HttpClient>()>;

  // `online` for status 200 with "Success" in the body, `captive` for any other answer (a
  // redirect is not followed), `offline` for an error. Sending, the answer's headers and the body
  // are each limited to `timeout`.
  static QCoro::Task<InternetState> internet(std::chrono::milliseconds timeout = defaultTimeout);
  // True when download 1 delivers `enoughBytes`, else when download 2 does.
  static QCoro::Task<bool> carriesTraffic();
  // The body bytes taken from `url` (whatever its status), stopping once `enoughBytes` have come;
  // a failure or time-out gives the count reached so far.
  static QCoro::Task<qint64> _download(QString url);

  static QString captivePortalUrl();
  static QString speedTestUrl();  // download 1
  static QString webSiteUrl();    // download 2

  static constexpr std::chrono::milliseconds defaultTimeout{5000};
  // Each phase of a download, the gap between two chunks and the whole body's reading.
  static constexpr std::chrono::milliseconds downloadTimeout{6000};
  static constexpr qint64 enoughBytes = 32768;
  // The detection page is a few dozen bytes: a longer body is read no further and is not it.
  static constexpr qint64 captiveBodyLimit = 64 * 1024;

  // Makes the client of each check (empty: the Qt client again).
  static void setClientFactoryForTesting(ClientFactory factory);
  static void resetForTesting();
};

}  // namespace zelmor
