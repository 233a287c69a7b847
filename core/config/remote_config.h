#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/config/announcement.h"
#include "core/vpn/region_rule.h"

namespace zelmor {

// The remote configuration ("app/config"): feature flags, per-country rules, the update offer and
// announcements. Cached whole in the preference "remoteConfig", in the member order received, so
// the last known configuration holds from the first moment of a start; each successful fetch
// replaces it whole. Event-loop thread only.
class RemoteConfig {
public:
  struct RefreshOptions {
    bool force = false;
    std::chrono::milliseconds maxAge = std::chrono::seconds(300);
    // Asks the https:// bases alone (a fetch of its own, not joined with one that may end on a
    // plain base); true only when the configuration in force came over HTTPS afterwards.
    bool httpsOnly = false;
  };

  // Start-up loader: takes the preference store and the cached configuration, when it is an object.
  static void load();
  // True when a current configuration is in force afterwards: at once when a fetch of this
  // process succeeded less than `maxAge` ago (unless `force`), else after a fetch shared by every
  // caller meanwhile. A failed fetch keeps the configuration in force and gives false.
  static QCoro::Task<bool> refresh(RefreshOptions options);
  static QCoro::Task<bool> refresh() { return refresh(RefreshOptions{}); }

  // The flag's value, else true except for the flags that default to off ("ownServer").
  static bool flag(const QString& name);
  // The boolean that "flags" gives for the name, if any.
  static std::optional<bool> explicitFlag(const QString& name);
  // The "update" object, or none.
  static std::optional<nlohmann::ordered_json> section();
  // The per-country rules, parsed once per configuration.
  static const std::map<QString, RegionRule>& regions();

  // The announcement to show now: the highest priority among those for this device that are due
  // (the earliest of equal ones); none while the "announcements" flag is off.
  static std::optional<Announcement> dueAnnouncement();
  // Notes the announcement as shown now, for good and for this launch.
  static void markShown(const Announcement& announcement);

  static const nlohmann::ordered_json& config();
  // Whether the configuration in force was fetched over HTTPS in this process (a cached copy, and
  // one taken from a plain base, was not): what may be trusted to name a program to run.
  static bool isOverHttps();

  static void resetForTesting();

private:
  static bool _isDue(const Announcement& announcement, const QDateTime& now);
  static QCoro::Task<bool> _fetch(bool httpsOnly);
};

}  // namespace zelmor
