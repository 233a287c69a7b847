/*
 * Turns the server list answer of the configuration API into visible servers plus one hidden one,
 * and picks among them by a health record kept per host name. `load` fills the state from the
 * preferences; later `refreshServers` decides by age whether to run `_fetch`, which parses,
 * applies, stamps and stores a new list in that order. `markFailed` and `markWorking` write the
 * health record, which `recentlyFailed` and `lastWorkingHost` read back for `ordered`,
 * `defaultServer` and `resolve`. Until `load` finds the preferences loaded, that record is neither
 * read nor written.
 */
#include "core/servers/server_catalog.h"

#include <QStringDecoder>
#include <algorithm>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "core/api/config_api.h"
#include "core/platform/bounded_json.h"
#include "core/platform/preferences.h"
#include "core/runtime/shared_task.h"
#include "core/servers/json_fields.h"
#include "core/servers/regional_access.h"
#include "core/servers/server_choice.h"
#include "core/servers/server_flags.h"
#include "core/servers/server_list_error.h"
#include "core/vpn/max_security.h"

namespace zelmor {

namespace {

using Json = nlohmann::ordered_json;

const QString listKey = QStringLiteral("servers.list");
const QString listFetchedAtKey = QStringLiteral("servers.listFetchedAt");
const QString failedKey = QStringLiteral("serverHealth.failed");
const QString lastWorkingKey = QStringLiteral("serverHealth.lastWorking");

// `storeTaken` gates the health record, and `fetching` lets callers share one running fetch. A
// list can be present while `fetchedAt` is empty; its age is then unknown and `refreshServers`
// fetches.
struct State {
  std::vector<ServerPtr> servers;
  ServerPtr maxSecurity;
  std::optional<QDateTime> fetchedAt;
  SharedTask<bool> fetching;
  bool storeTaken = false;
};

State& state() {
  static State instance;
  return instance;
}

// The servers of a list text that have a VLESS or a Hysteria 2 endpoint, in order; empty when the
// text is not a JSON array.
std::vector<ServerPtr> parseList(const std::string& text) {
  std::vector<ServerPtr> servers;
  try {
    const Json value = parseBoundedJson(text);
    if (value.is_discarded() || !value.is_array()) return servers;
    for (const Json& element : value) {
      if (!element.is_object()) continue;
      ServerPtr server = Server::fromJson(element);
      if (server && (server->vless || server->hysteria2)) servers.push_back(std::move(server));
    }
  } catch (const std::exception&) {
    // An exception part-way drops the servers gathered so far, so a parse that throws counts as no
    // list rather than as a short one.
    servers.clear();
  }
  return servers;
}

// Replaces both parts of the state together: a list without a hidden VLESS server clears the
// earlier `maxSecurity` instead of keeping one from an older list.
void apply(const std::vector<ServerPtr>& parsed) {
  std::vector<ServerPtr> visible;
  ServerPtr maxSecurity;
  for (const ServerPtr& server : parsed) {
    if (!server->hidden)
      visible.push_back(server);
    else if (!maxSecurity && server->vless)
      maxSecurity = server;
  }
  state().servers = std::move(visible);
  state().maxSecurity = std::move(maxSecurity);
}

// Division rounding down, also for times before the epoch.
qint64 floorDiv(qint64 value, qint64 divisor) {
  // C++ division truncates toward zero, so a negative value with a remainder needs one less: -1500
  // by 1000 gives quotient -1 and remainder -500, hence -2. The divisor must be positive.
  const qint64 quotient = value / divisor;
  return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

qint64 nowMs() {
  return Clock::current().now().toMSecsSinceEpoch();
}

// A stored time cut to whole seconds; reals beyond the integer range are held at its ends.
qint64 wholeSeconds(const Json& value) {
  // Unsigned comes first because `is_number_integer` is also true for unsigned values; a number
  // above the signed maximum would otherwise be converted without the clamp.
  if (value.is_number_unsigned()) {
    const auto unsignedValue = value.get<std::uint64_t>();
    const auto max = static_cast<std::uint64_t>(std::numeric_limits<qint64>::max());
    return static_cast<qint64>(std::min(unsignedValue, max));
  }
  if (value.is_number_integer()) return value.get<qint64>();
  const double real = value.get<double>();
  constexpr long long low = std::numeric_limits<long long>::min();
  constexpr long long high = std::numeric_limits<long long>::max();
  if (const std::optional<long long> cut = json_fields::cutToward0(real, low, high)) return *cut;
  return real < 0 ? low : high;
}

// host → time of its last failure in whole seconds since the epoch. A text that is not a JSON
// object of numbers reads as empty (and is replaced by the next write).
std::map<QString, qint64> failureMap() {
  std::map<QString, qint64> failures;
  if (!state().storeTaken) return failures;
  const std::optional<QString> text = Preferences::textValue(failedKey);
  if (!text) return failures;
  const Json value = parseBoundedJson(*text);
  if (value.is_discarded() || !value.is_object()) return failures;
  for (const auto& [host, time] : value.items()) {
    // Leaving here also discards the entries already read: {"a": 5, "b": "x"} gives an empty map,
    // not one with "a".
    if (!time.is_number()) return {};
    failures[QString::fromStdString(host)] = wholeSeconds(time);
  }
  return failures;
}

void storeFailureMap(const std::map<QString, qint64>& failures) {
  Json object = Json::object();
  for (const auto& [host, seconds] : failures)
    object[host.toStdString()] = seconds;
  // With the `replace` handler, `dump` substitutes invalid UTF-8 instead of throwing, so a strange
  // host name cannot stop the write.
  Preferences::setText(failedKey,
                       QString::fromStdString(object.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

}  // namespace

void ServerCatalog::load() {
  State& s = state();
  // Set before the early return below, so the health record becomes usable even when no list has
  // been stored yet.
  s.storeTaken = Preferences::isLoaded();
  RegionalAccess::load();
  MaxSecurity::load();
  ServerChoice::load();
  const std::optional<QString> stored = Preferences::textValue(listKey);
  if (!stored) return;
  apply(parseList(stored->toStdString()));
  // Cleared first, so a stored list without a valid time does not inherit an earlier one. It can
  // be shown at once, but the next `refreshServers` fetches.
  s.fetchedAt.reset();
  if (const std::optional<qint64> ms = Preferences::intValue(listFetchedAtKey)) {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(*ms);
    if (at.isValid()) s.fetchedAt = at;
  }
}

std::vector<ServerPtr> ServerCatalog::servers() {
  return state().servers;
}

ServerPtr ServerCatalog::maxSecurityServer() {
  return state().maxSecurity;
}

std::optional<QDateTime> ServerCatalog::fetchedAt() {
  return state().fetchedAt;
}

std::optional<Clock::Duration> ServerCatalog::listAge() {
  if (!state().fetchedAt) return std::nullopt;
  return Clock::Duration(state().fetchedAt->msecsTo(Clock::current().now()));
}

QCoro::Task<bool> ServerCatalog::refreshServers(Clock::Duration maxAge) {
  // A negative age means the clock went back past the fetch: the list's age is unknown, so it is
  // fetched again rather than trusted for as long as the clock is behind.
  const std::optional<Clock::Duration> age = listAge();
  // The upper bound is strict: with a `maxAge` of 60 minutes, a list 59 minutes old is kept and
  // one exactly 60 minutes old is fetched again.
  if (age && *age >= Clock::Duration::zero() && *age < maxAge && !state().servers.empty()) co_return true;
  const auto start = [] { return _fetch(); };
  co_return co_await state().fetching.join(start);
}

// With a limit of zero no age can be both at least zero and below it, so the shortcut in
// `refreshServers` is never taken.
QCoro::Task<bool> ServerCatalog::refresh() {
  return refreshServers(Clock::Duration::zero());
}

// Until `apply` runs, each way out leaves the list, its time and the stored copy untouched. An
// absent or unusable answer therefore reports true as long as an older list is still there.
QCoro::Task<bool> ServerCatalog::_fetch() {
  const std::optional<QByteArray> body = co_await ConfigApi::get(QStringLiteral("config/list"));
  if (!body) co_return !state().servers.empty();
  // `ConvertInitialBom` keeps a leading byte order mark in the text instead of dropping it, so
  // what is stored matches the answer. `hasError` means something only after `decode` has run.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
  const QString text = decoder.decode(*body);
  if (decoder.hasError()) throw ServerListError("the server list is not valid UTF-8");
  const std::vector<ServerPtr> parsed = parseList(body->toStdString());
  // Also true for an empty list. Since `fetchedAt` is not moved here, the old list goes on ageing
  // and a later `refreshServers` tries again.
  if (std::none_of(parsed.begin(), parsed.end(), [](const ServerPtr& server) { return !server->hidden; }))
    co_return !state().servers.empty();
  apply(parsed);
  // One reading of the clock serves both the memory and the preferences, so the age is the same
  // after a restart, down to the millisecond.
  const QDateTime now = Clock::current().now();
  state().fetchedAt = now;
  ServerFlags::prefetch(state().servers);
  // A store that refuses the write leaves the list in memory for this run.
  Preferences::setText(listKey, text);
  Preferences::setInt(listFetchedAtKey, now.toMSecsSinceEpoch());
  co_return true;
}

// Reads the whole map, changes one entry and writes it back. Nothing suspends in between, so on
// the one event-loop thread no other update can get lost. Servers sharing a host name share the
// record.
void ServerCatalog::markFailed(const Server& server) {
  if (!state().storeTaken) return;
  std::map<QString, qint64> failures = failureMap();
  failures[server.hostname] = floorDiv(nowMs(), 1000);
  storeFailureMap(failures);
}

void ServerCatalog::markWorking(const Server& server) {
  if (!state().storeTaken) return;
  Preferences::setText(lastWorkingKey, server.hostname);
  std::map<QString, qint64> failures = failureMap();
  failures.erase(server.hostname);
  storeFailureMap(failures);
}

// With now at 30,000,500 ms the point six hours back is 8,400,500 ms, so `limit` is 8400: a
// failure stored as 8400 no longer counts, one stored as 8401 does. Older entries are ignored
// here, not removed from the store.
QSet<QString> ServerCatalog::recentlyFailed() {
  QSet<QString> hosts;
  // A failure counts while its time lies strictly after now minus six hours; for whole seconds
  // that is after the whole second at or below that point.
  const qint64 limit =
      floorDiv(nowMs() - std::chrono::duration_cast<std::chrono::milliseconds>(failureMemory).count(), 1000);
  for (const auto& [host, seconds] : failureMap())
    if (seconds > limit) hosts.insert(host);
  return hosts;
}

std::optional<QString> ServerCatalog::lastWorkingHost() {
  if (!state().storeTaken) return std::nullopt;
  return Preferences::textValue(lastWorkingKey);
}

// A last working host that has failed since sits in `failing` and is not moved forward, because
// the search covers `healthy` alone.
std::vector<ServerPtr> ServerCatalog::ordered(const std::vector<ServerPtr>& list) {
  const QSet<QString> failed = recentlyFailed();
  const std::optional<QString> last = lastWorkingHost();
  std::vector<ServerPtr> healthy;
  std::vector<ServerPtr> failing;
  for (const ServerPtr& server : list)
    (failed.contains(server->hostname) ? failing : healthy).push_back(server);
  if (last) {
    const auto working = std::find_if(healthy.begin(), healthy.end(),
                                      [&last](const ServerPtr& server) { return server->hostname == *last; });
    // Moves the one server to the front and shifts those before it by one place, keeping their
    // order: A, B, C with C last working becomes C, A, B.
    if (working != healthy.end()) std::rotate(healthy.begin(), working, working + 1);
  }
  healthy.insert(healthy.end(), failing.begin(), failing.end());
  return healthy;
}

// Tries in turn the last working host, the first hub city with a reachable server, and the first
// reachable server. Because `ordered` ran first, a healthy server is met before a recently failed
// one at each step.
ServerPtr ServerCatalog::defaultServer() {
  const std::vector<ServerPtr> list = ordered(servers());
  if (list.empty()) return nullptr;
  if (const std::optional<QString> last = lastWorkingHost()) {
    // Searches the failing part too, so the last working host is chosen even if it failed
    // recently, and before regional reachability is looked at.
    for (const ServerPtr& server : list)
      if (server->hostname == *last) return server;
  }
  const QSet<QString> unreachable = RegionalAccess::unreachableHosts();
  std::vector<ServerPtr> pool;
  for (const ServerPtr& server : list)
    if (!unreachable.contains(server->hostname)) pool.push_back(server);
  // When every host is listed as unreachable the filter is dropped, which also guarantees that
  // `front` below has an element.
  if (pool.empty()) pool = list;
  // The hubs form the outer loop, so an earlier hub wins over a server that stands earlier in the
  // pool.
  for (const QString& city : RegionalAccess::hubs()) {
    for (const ServerPtr& server : pool)
      if (server->location == city) return server;
  }
  return pool.front();
}

ServerPtr ServerCatalog::resolve(const ServerPtr& server) {
  return resolveIn(servers(), server, recentlyFailed());
}

// Looks for the same host in the same city, then for another server of that city. Null means that
// no server was given or that a non-empty list has none left in its city, so callers must handle
// it.
ServerPtr ServerCatalog::resolveIn(const std::vector<ServerPtr>& list, const ServerPtr& server,
                                   const QSet<QString>& failedHosts) {
  if (!server) return nullptr;
  // A hidden server is not among the visible ones and would wrongly look removed; an empty list
  // says nothing about what still exists. Both keep the server as given.
  if (server->hidden || list.empty()) return server;
  for (const ServerPtr& candidate : list)
    if (candidate->hostname == server->hostname && candidate->location == server->location) return candidate;
  // Fallback for a city whose servers have all failed recently: its first one is still better than
  // losing the chosen city.
  ServerPtr firstOfCity;
  for (const ServerPtr& candidate : list) {
    if (candidate->location != server->location) continue;
    if (!failedHosts.contains(candidate->hostname)) return candidate;
    if (!firstOfCity) firstOfCity = candidate;
  }
  return firstOfCity;
}

bool ServerCatalog::hasOwnFlag(const Server& server) {
  static const QSet<QString> shipped{QStringLiteral("DE"), QStringLiteral("NL"), QStringLiteral("US"),
                                     QStringLiteral("GB"), QStringLiteral("CA"), QStringLiteral("SG"),
                                     QStringLiteral("AU")};
  return shipped.contains(server.countryCode());
}

void ServerCatalog::resetForTesting() {
  state() = State{};
}

}  // namespace zelmor
