/*
 * Shows the server catalogue after an optional chain of actions: refresh, health marks, probe,
 * flag loading. The options are parsed in full before the log or any store is touched. The order
 * then matters: marks are applied before the servers are sorted, and the probe and the flag wait
 * finish before anything is printed. The stores are shared state, so the later lines report what
 * the earlier steps left there.
 */
#include "tools/zelmor-core/servers_command.h"

#include <QSet>
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "core/app_config.h"
#include "core/config/region.h"
#include "core/config/remote_config.h"
#include "core/platform/preferences.h"
#include "core/runtime/clock.h"
#include "core/servers/latency_probe.h"
#include "core/servers/regional_access.h"
#include "core/servers/server_catalog.h"
#include "core/servers/server_flags.h"
#include "core/servers/server_list_error.h"

namespace zelmor::cli {

namespace {

using namespace std::chrono_literals;

// What the command line asked for; the defaults are a plain listing with no marks, probe or flags.
struct Options {
  bool refresh = false;
  bool probe = false;
  bool flags = false;
  std::vector<std::pair<bool, QString>> marks;  // (working, host), in the order given
};

// Starts at 1 to pass over the command's name, and gives nullopt for an argument it does not know
// or a `--fail` or `--work` with no host after it. `servers --fail a --work b` gives the marks
// (false, a), (true, b).
std::optional<Options> parse(const QStringList& arguments) {
  Options options;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument == QStringLiteral("--refresh")) {
      options.refresh = true;
    } else if (argument == QStringLiteral("--probe")) {
      options.probe = true;
    } else if (argument == QStringLiteral("--flags")) {
      options.flags = true;
    } else if ((argument == QStringLiteral("--fail") || argument == QStringLiteral("--work")) &&
               i + 1 < arguments.size()) {
      // `argument` is a reference bound before the increment, so it still names the flag whichever
      // operand is evaluated first. The increment also keeps the loop from reading the host as an
      // option.
      options.marks.emplace_back(argument == QStringLiteral("--work"), arguments[++i]);
    } else {
      return std::nullopt;
    }
  }
  return options;
}

void print(const QString& line) {
  std::printf("%s\n", qPrintable(line));
}

// The catalogue's server of that host, else one that names only the host: the health record keeps
// hosts alone.
Server serverOf(const std::vector<ServerPtr>& servers, const QString& host) {
  for (const ServerPtr& server : servers)
    if (server->hostname == host) return *server;
  Server named;
  named.hostname = host;
  return named;
}

// The order is fixed by these tests, not by the server; a server with none of the three gives an
// empty text.
QString transports(const Server& server) {
  QStringList names;
  if (server.vless) names << QStringLiteral("vless");
  if (server.hysteria2) names << QStringLiteral("hysteria2");
  if (server.awg) names << QStringLiteral("awg");
  return names.join(QLatin1Char(','));
}

// The flag paths of the servers whose flag does not ship, each once, in order.
QStringList loadedFlags(const std::vector<ServerPtr>& servers) {
  QStringList paths;
  for (const ServerPtr& server : servers)
    if (server->flag && !ServerCatalog::hasOwnFlag(*server) && !paths.contains(*server->flag))
      paths << *server->flag;
  return paths;
}

// Polls every 500 ms for up to about 10 s and returns in either case without saying which; the
// caller finds out by asking for the images again. An empty list returns at once. The monotonic
// clock keeps the limit unaffected by changes to the system time.
QCoro::Task<> waitForFlags(const QStringList& paths) {
  const Clock::Instant deadline = Clock::current().monotonicNow() + 10s;
  while (true) {
    // Every path is asked each round, as a view would: asking starts the loading of the rest.
    bool all = true;
    // The call stands to the left of `&&` so that it is made even after an earlier path had no
    // image; with the operands swapped, the first gap would skip the rest.
    for (const QString& path : paths)
      all = ServerFlags::image(path).has_value() && all;
    if (all || Clock::current().monotonicNow() >= deadline) co_return;
    co_await delay(500ms);
  }
}

}  // namespace

QCoro::Task<int> serversCommand(QStringList arguments, bool (*startLog)(const QStringList&)) {
  const std::optional<Options> options = parse(arguments);
  if (!options) {
    std::fputs(
        "usage: zelmor-core servers [--refresh] [--fail HOST]... [--work HOST]... [--probe] [--flags]\n",
        stderr);
    co_return 2;
  }
  if (!startLog(arguments)) co_return 1;
  // The stores as start-up loads them; the country is the stored one, not asked again.
  AppConfig::load();
  Preferences::load();
  Region::load();
  RemoteConfig::load();
  ServerCatalog::load();

  // Either refresh may fail with a list error, which is only reported; the command goes on with
  // the servers already held.
  try {
    if (options->refresh)
      co_await ServerCatalog::refresh();
    else
      co_await ServerCatalog::refreshServers(300s);
  } catch (const ServerListError& error) {
    std::fprintf(stderr, "zelmor-core: %s\n", error.what());
  }
  const std::vector<ServerPtr> known = ServerCatalog::servers();
  // Applied in the order given, so for a host named twice the later mark is made last.
  for (const auto& [working, host] : options->marks) {
    const Server server = serverOf(known, host);
    if (working)
      ServerCatalog::markWorking(server);
    else
      ServerCatalog::markFailed(server);
  }

  // Sorted after the marks and before the probe, so latencies measured below do not change the
  // order printed in this run.
  const std::vector<ServerPtr> servers = ServerCatalog::ordered(known);
  if (options->probe) {
    // A QCoro task starts running when it is called, so the measuring is already under way while
    // the regional update is started; awaiting it here instead would put the two one after the
    // other.
    QCoro::Task<> measuring = LatencyProbe::measure(known);
    RegionalAccess::update(known, false);
    co_await std::move(measuring);
    // The update hands back nothing to await here, so its end is found by polling.
    while (RegionalAccess::isProbing())
      co_await delay(100ms);
  }
  const QStringList flags = loadedFlags(servers);
  if (options->flags) co_await waitForFlags(flags);

  // Read after the marks and the probe, so the " failed" suffix shows the record as they left it.
  // The suffix brings its own space, which leaves no trailing blank on the other lines.
  const QSet<QString> failed = ServerCatalog::recentlyFailed();
  for (const ServerPtr& server : servers)
    print(QStringLiteral("server %1 %2 %3%4")
              .arg(server->hostname, server->location, transports(*server),
                   failed.contains(server->hostname) ? QStringLiteral(" failed") : QString()));
  const ServerPtr maxSecurity = ServerCatalog::maxSecurityServer();
  print(QStringLiteral("max-security ") + (maxSecurity ? maxSecurity->hostname : QStringLiteral("none")));
  const ServerPtr chosen = ServerCatalog::defaultServer();
  print(QStringLiteral("default ") + (chosen ? chosen->hostname : QStringLiteral("none")));
  print(QStringLiteral("hubs ") + RegionalAccess::hubs().join(QStringLiteral(", ")));
  QStringList unreachable = RegionalAccess::unreachableHosts().values();
  // Sorted so that the line does not depend on the order in which the hosts are held.
  unreachable.sort();
  QString unreachableLine = QStringLiteral("unreachable");
  for (const QString& host : unreachable)
    unreachableLine += QLatin1Char(' ') + host;
  print(unreachableLine);
  print(QStringLiteral("changed ") + QString::number(RegionalAccess::changed().value()));
  if (options->probe) {
    const std::map<QString, LatencyProbe::Latency> results = LatencyProbe::results();
    for (const ServerPtr& server : servers) {
      const auto result = results.find(server->hostname);
      // Two cases print as "none": a host with no entry, and an entry that holds no latency.
      const bool measured = result != results.end() && result->second;
      print(QStringLiteral("latency %1 %2")
                .arg(server->hostname,
                     measured ? QString::number(result->second->count()) : QStringLiteral("none")));
    }
  }
  if (options->flags) {
    for (const QString& path : flags) {
      // Asked afresh after the wait; a flag that did not arrive in time prints "none", a loaded
      // one its size in bytes.
      const std::optional<QByteArray> image = ServerFlags::image(path);
      print(QStringLiteral("flag %1 %2")
                .arg(path, image ? QString::number(image->size()) : QStringLiteral("none")));
    }
  }
  if (servers.empty()) {
    std::fputs("zelmor-core: no server list is held (see the app log)\n", stderr);
    co_return 1;
  }
  co_return 0;
}

}  // namespace zelmor::cli
