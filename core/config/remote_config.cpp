/*
 * Keeps one JSON configuration in process-wide state and answers flag, region, update and
 * announcement queries from it. It starts as an empty object, may be filled from the cached
 * preference, and is then replaced by fetches, each of which also rewrites the cache. Region rules
 * are parsed lazily and tied to a generation number, while the other queries read the JSON on each
 * call. Whether an announcement is due depends on both the stored show times and the set kept for
 * this launch.
 */
#include "core/config/remote_config.h"

#include <QSet>

#include "core/api/config_api.h"
#include "core/app_info.h"
#include "core/config/region.h"
#include "core/device/device_identity.h"
#include "core/platform/bounded_json.h"
#include "core/platform/preferences.h"
#include "core/runtime/clock.h"
#include "core/runtime/shared_task.h"
#include "core/vpn/protocol_rules.h"

namespace zelmor {

namespace {

using Json = nlohmann::ordered_json;

const QString cacheKey = QStringLiteral("remoteConfig");
const QString shownPrefix = QStringLiteral("announcement.shown.");

struct State {
  Json config = Json::object();
  bool storeTaken = false;
  // Set by a successful fetch and not by load, so a cached copy never counts as fresh.
  std::optional<Clock::Instant> fetchedAt;
  SharedTask<bool> fetch;
  SharedTask<bool> secureFetch;  // the https-only fetches
  bool overHttps = false;
  // Which configuration the rules were parsed from: each replacement counts one up.
  quint64 generation = 0;
  // Empty until the first parse, so it differs even from generation 0 and the first call to
  // regions() parses.
  std::optional<quint64> parsedGeneration;
  std::map<QString, RegionRule> regions;
  QSet<QString> shownThisLaunch;
};

State& state() {
  static State instance;
  return instance;
}

// Load and fetch both replace the configuration through here, which keeps the HTTPS mark and the
// generation in step with it. Setting the configuration without the count would leave regions()
// answering from the old rules.
void replaceConfig(Json config, bool overHttps) {
  state().config = std::move(config);
  state().overHttps = overHttps;
  ++state().generation;
}

}  // namespace

void RemoteConfig::load() {
  // While this is false, announcements are tracked for this launch only and their stored show
  // times are neither read nor written.
  state().storeTaken = Preferences::isLoaded();
  const std::optional<QString> cached = Preferences::textValue(cacheKey);
  if (!cached) return;
  // A copy of an answer, bounded as the answer is: an earlier version took any size and depth.
  const QByteArray bytes = cached->toUtf8();
  if (bytes.size() > ConfigApi::listBodyLimit) return;
  Json parsed = parseBoundedJson(bytes);
  if (parsed.is_object()) replaceConfig(std::move(parsed), false);
}

QCoro::Task<bool> RemoteConfig::refresh(RefreshOptions options) {
  // With the default of 300 seconds, a fetch 299 seconds old is fresh and one exactly 300 seconds
  // old is not.
  const bool fresh = state().fetchedAt && elapsedSince(*state().fetchedAt) < options.maxAge;
  if (options.httpsOnly) {
    // Freshness alone does not do here, since the latest fetch may have ended on a plain base.
    if (!options.force && fresh && state().overHttps) co_return true;
    const auto start = [] { return _fetch(true); };
    const bool fetched = co_await state().secureFetch.join(start);
    // The mark is read again after the wait because an ordinary fetch runs separately and may have
    // replaced the configuration meanwhile.
    co_return fetched&& state().overHttps;
  }
  if (!options.force && fresh) co_return true;
  const auto start = [] { return _fetch(false); };
  co_return co_await state().fetch.join(start);
}

QCoro::Task<bool> RemoteConfig::_fetch(bool httpsOnly) {
  // A function rather than a finished list, so the signature, country and language are worked out
  // when it is called.
  const ConfigApi::HeaderSource headers = [] {
    HttpHeaders list = DeviceIdentity::signature(QStringLiteral("GET"), QStringLiteral("app/config"));
    list.emplace_back(QStringLiteral("X-Country"), Region::country().value_or(QString()));
    list.emplace_back(QStringLiteral("X-Storefront"), QString());
    list.emplace_back(QStringLiteral("X-Language"), AppInfo::language());
    list.emplace_back(QStringLiteral("X-Timezone"), AppInfo::timeZone());
    list.emplace_back(QStringLiteral("X-Premium"), QStringLiteral("1"));
    return list;
  };
  std::optional<ApiObject> answer =
      co_await ConfigApi::getSecurable(QStringLiteral("app/config"), headers, httpsOnly);
  if (!answer) co_return false;
  state().fetchedAt = Clock::current().monotonicNow();
  // The text must be taken before the next line moves the object away.
  const QString text = QString::fromStdString(answer->object.dump());
  replaceConfig(std::move(answer->object), answer->overHttps);
  Preferences::setText(cacheKey, text);
  co_return true;
}

std::optional<bool> RemoteConfig::explicitFlag(const QString& name) {
  const Json& config = state().config;
  const auto flags = config.find("flags");
  if (flags == config.end() || !flags->is_object()) return std::nullopt;
  const auto value = flags->find(name.toStdString());
  if (value == flags->end() || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

bool RemoteConfig::flag(const QString& name) {
  // A value that is not a boolean, such as the text "false", counts as not given and leaves the
  // default in force.
  if (const std::optional<bool> value = explicitFlag(name)) return *value;
  return name != QStringLiteral("ownServer");
}

std::optional<Json> RemoteConfig::section() {
  const Json& config = state().config;
  const auto update = config.find("update");
  if (update == config.end() || !update->is_object()) return std::nullopt;
  return *update;
}

const std::map<QString, RegionRule>& RemoteConfig::regions() {
  State& current = state();
  // The reference returned is to the map held in the state, whose contents change at the first
  // call after a replacement, so callers should not keep iterators into it across one.
  if (current.parsedGeneration != current.generation) {
    const auto value = current.config.find("regions");
    current.regions = ProtocolRules::regions(value == current.config.end() ? Json() : *value);
    current.parsedGeneration = current.generation;
  }
  return current.regions;
}

std::optional<Announcement> RemoteConfig::dueAnnouncement() {
  if (!flag(QStringLiteral("announcements"))) return std::nullopt;
  // Read once, so that all announcements are judged against the same moment.
  const QDateTime now = Clock::current().now();
  const auto value = state().config.find("announcements");
  std::optional<Announcement> best;
  for (Announcement& announcement : Announcement::list(value == state().config.end() ? Json() : *value)) {
    if (!Audience::matches(announcement.audience, now, announcement.startsAt, announcement.endsAt)) continue;
    if (!_isDue(announcement, now)) continue;
    // The strict comparison keeps the first of equals: with priorities 5, 7, 7 the second entry
    // wins.
    if (!best || announcement.priority > best->priority) best = std::move(announcement);
  }
  return best;
}

bool RemoteConfig::_isDue(const Announcement& announcement, const QDateTime& now) {
  // Tested before the repeat rule, so even a "launch" announcement appears once per process.
  if (state().shownThisLaunch.contains(announcement.id)) return false;
  if (!state().storeTaken) return true;
  const std::optional<qint64> shownAt = Preferences::intValue(shownPrefix + announcement.id);
  if (!shownAt) return true;
  if (announcement.repeat == QStringLiteral("launch")) return true;
  // Local calendar days are compared, not 24 hours: one shown at 23:50 is due again at 00:10. With
  // a stored time, a repeat value other than "launch" and "daily" means not again.
  if (announcement.repeat == QStringLiteral("daily"))
    return QDateTime::fromMSecsSinceEpoch(*shownAt).toLocalTime().date() != now.toLocalTime().date();
  return false;
}

void RemoteConfig::markShown(const Announcement& announcement) {
  if (state().storeTaken)
    Preferences::setInt(shownPrefix + announcement.id, Clock::current().now().toMSecsSinceEpoch());
  state().shownThisLaunch.insert(announcement.id);
}

const Json& RemoteConfig::config() {
  return state().config;
}

bool RemoteConfig::isOverHttps() {
  return state().overHttps;
}

void RemoteConfig::resetForTesting() {
  state() = State{};
}

}  // namespace zelmor
