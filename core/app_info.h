#pragma once

#include <QString>

namespace zelmor {

// What the app knows of itself: version, build number, time zone and the platform's language.
// Filled by `load` at start-up, read-only afterwards.
class AppInfo {
public:
  // Reads the package information and asks the "zelmor/vpn" channel for the time zone.
  static void load();
  // The same with the given package version and build number.
  static void load(const QString& packageVersion, int buildNumber);

  // The package version with one trailing ".0" removed ("2.5.0" is "2.5", "2.5.1" stays).
  static QString version();
  // The build number as text.
  static QString build();
  // The channel's "timeZone" answer; empty when it is null, the channel has no handler or the
  // platform reports an error (always so on the desktop).
  static QString timeZone();
  // The platform locale's language code, read anew each time.
  static QString language();

  static QString withoutTrailingZero(const QString& version);

  static void resetForTesting();
};

}  // namespace zelmor
