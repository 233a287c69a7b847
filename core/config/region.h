#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>

#include "core/config/connection_info.h"
#include "core/servers/parsed.h"

namespace zelmor {

// The device's country: the one the configuration API saw in the device's own address (taken
// only while no tunnel is up), else the platform locale's. Restricted countries block IKEv2-style
// traffic, which steers protocol choices and regional probing. Event-loop thread only.
class Region {
public:
  // Start-up loader: the stored country ("region.country"); one that is not a country code reads
  // as none.
  static void load();
  // The stored country, else the locale's (deprecated codes replaced), upper case; none when the
  // locale names no country.
  static std::optional<QString> country();

  // Asks the API for the device's connection. No answer: no value and no error. A malformed answer:
  // the error, and the stored country stays. With a tunnel up the address seen is the server's, so
  // its country is not taken, nor one that is not a country code (it is sent as a header). The
  // answer comes back with its country code as received.
  static QCoro::Task<Parsed<ConnectionInfo>> refresh(bool tunnelUp = false);

  // The remote rule's verdict for the country when it gives one, else true for RU and CN.
  static bool blocksIKEv2(const QString& country);
  static bool isRestricted();
  static bool isRussia();
  static bool isChina();

  // The device's own connection, as the server sync last saw it.
  static std::optional<ConnectionInfo> homeInfo();
  static void setHomeInfo(std::optional<ConnectionInfo> info);

  // Two ASCII letters, in either case.
  static bool isCountryCode(const QString& code);

  // The country part of a locale name ("de_DE.UTF-8" gives "DE"), deprecated codes replaced.
  static std::optional<QString> countryOfLocale(const QString& localeName);

  // Replaces the platform locale's name (none: ask the platform again).
  static void setLocaleNameForTesting(std::optional<QString> name);
  static void resetForTesting();
};

}  // namespace zelmor
