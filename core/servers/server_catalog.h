#pragma once

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <chrono>
#include <optional>
#include <vector>

#include "core/runtime/clock.h"
#include "core/servers/server.h"

namespace zelmor {

// The app's one list of VPN servers ("config/list"), with the raw answer and its fetch time kept
// in the preferences so that a start has a list at once, the hidden Maximum Security server set
// aside, and a small health record per host: when each last failed and which last worked. Static
// members over one hidden instance; event-loop thread only.
class ServerCatalog {
public:
  // Start-up loader: takes the preference store, hands it to the regional reachability, the
  // Maximum Security switch and the server choice, and applies the stored list (whatever it
  // holds) with its stored fetch time.
  static void load();

  // The visible servers, in the order of the list as fetched.
  static std::vector<ServerPtr> servers();
  // The first hidden server of the fetched list that has a VLESS endpoint.
  static ServerPtr maxSecurityServer();
  // The time of the last applied fetch, or the stored one after `load`.
  static std::optional<QDateTime> fetchedAt();
  // Now minus `fetchedAt` on the wall clock; negative when the clock went back past it.
  static std::optional<Clock::Duration> listAge();

  // True when a list is available afterwards. At once when the list is not empty and its age is
  // known, not negative and below `maxAge`; otherwise after a fetch shared by every caller that
  // asks while it runs. A fetch applies only a list holding a visible server. An answer that is
  // not valid UTF-8 throws `ServerListError` to every caller of that fetch.
  static QCoro::Task<bool> refreshServers(Clock::Duration maxAge);
  // Always fetches, or joins the fetch under way.
  static QCoro::Task<bool> refresh();

  // Records the host's failure now, in whole seconds.
  static void markFailed(const Server& server);
  // Records the host as last working and clears its failure.
  static void markWorking(const Server& server);
  // Hosts whose last failure lies within the last six hours; empty before `load`.
  static QSet<QString> recentlyFailed();
  // "serverHealth.lastWorking"; none before `load`.
  static std::optional<QString> lastWorkingHost();

  // The given servers, healthy ones first (the last working one first among them), then the
  // recently failed ones, each part in list order.
  static std::vector<ServerPtr> ordered(const std::vector<ServerPtr>& list);
  // The server to suggest and to connect to when the user chose none.
  static ServerPtr defaultServer();
  // The current version of a server picked earlier.
  static ServerPtr resolve(const ServerPtr& server);
  static ServerPtr resolveIn(const std::vector<ServerPtr>& list, const ServerPtr& server,
                             const QSet<QString>& failedHosts);
  // Whether the server's country is one whose flag image ships with the app.
  static bool hasOwnFlag(const Server& server);

  static constexpr std::chrono::seconds failureMemory{21'600};

  static void resetForTesting();

private:
  static QCoro::Task<bool> _fetch();
};

}  // namespace zelmor
