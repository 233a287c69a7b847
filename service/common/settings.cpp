/*
 * Holds one process-wide copy of the settings, filled from the environment by the first getter or
 * timing setter that runs. readEnvironment() starts from the defaults in Values and replaces those
 * whose variable parses; applyTiming() works entry by entry, so a bad entry does not spoil the
 * others. The public methods take settingsMutex before they touch the copy, and the getters return
 * by value, so no caller keeps a reference into state that a reset destroys.
 */
#include "service/common/settings.h"

#include <charconv>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>

#include <arpa/inet.h>

#include "service/common/duration.h"

namespace brenvik {

namespace {

struct Values {
  std::string pipeGroup = "zelmor";
  std::vector<std::string> defaultDns = {"1.1.1.1", "8.8.8.8"};
  std::uint16_t resolverPort = 53;
  Timing timing;
};

// An empty variable counts as unset, so it cannot blank a default.
std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// Empty parts are kept: "a,,b" gives three parts and empty text gives one. The views point into
// `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool isIpv4(std::string_view text) {
  in_addr address{};
  // inet_pton needs a terminated string, which a view does not promise.
  return inet_pton(AF_INET, std::string(text).c_str(), &address) == 1;
}

void applyTiming(Timing& timing, std::string_view overrides) {
  for (const std::string_view item : split(overrides, ',')) {
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = item.substr(0, equals), value = item.substr(equals + 1);
    if (name == "adapterLookupTries" || name == "waitStoppedPolls") {
      int count = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), count);
      // The whole value must be a number of at least 1, so "5x" and "0" both leave the field as it
      // was.
      if (ec != std::errc() || end != value.data() + value.size() || count < 1) continue;
      (name == "adapterLookupTries" ? timing.adapterLookupTries : timing.waitStoppedPolls) = count;
      continue;
    }
    const auto span = parseDuration(value);
    if (!span) continue;
    const Duration parsed = std::chrono::duration_cast<Duration>(*span);
    const std::pair<std::string_view, Duration*> fields[] = {
        {"watchTick", &timing.watchTick},
        {"lonelyRelease", &timing.lonelyRelease},
        {"aliveEvery", &timing.aliveEvery},
        {"snapshotAfterStart", &timing.snapshotAfterStart},
        {"snapshotAfterStop", &timing.snapshotAfterStop},
        {"adapterGoneMax", &timing.adapterGoneMax},
        {"adapterGonePoll", &timing.adapterGonePoll},
        {"adapterLookupGap", &timing.adapterLookupGap},
        {"pipeRetry", &timing.pipeRetry},
        {"xrayAnswer", &timing.xrayAnswer},
        {"xrayStop", &timing.xrayStop},
        {"xrayKill", &timing.xrayKill},
        {"xrayAdapterGrace", &timing.xrayAdapterGrace},
        {"resolveEach", &timing.resolveEach},
        {"waitStoppedGap", &timing.waitStoppedGap},
        {"reinstallPause", &timing.reinstallPause},
    };
    // A name that is not in the table matches nothing and is dropped; when a name is repeated, its
    // last readable entry wins.
    for (const auto& [fieldName, field] : fields) {
      if (fieldName == name) *field = parsed;
    }
  }
}

Values readEnvironment() {
  Values values;
  if (auto group = environment("ZELMOR_PIPE_GROUP")) values.pipeGroup = *group;
  if (auto dns = environment("ZELMOR_DEFAULT_DNS")) {
    const auto parts = split(*dns, ',');
    // The pair is taken whole or not at all; a space after the comma is enough to make the second
    // address fail.
    if (parts.size() == 2 && isIpv4(parts[0]) && isIpv4(parts[1])) {
      values.defaultDns = {std::string(parts[0]), std::string(parts[1])};
    }
  }
  if (auto port = environment("ZELMOR_RESOLVER_PORT")) {
    // Wider than the port type, so that 70000 reaches the range check and is refused; cast
    // straight to 16 bits it would become 4464.
    unsigned number = 0;
    const auto [end, ec] = std::from_chars(port->data(), port->data() + port->size(), number);
    if (ec == std::errc() && end == port->data() + port->size() && number > 0 && number <= 65535) {
      values.resolverPort = static_cast<std::uint16_t>(number);
    }
  }
  if (auto timing = environment("ZELMOR_TIMING")) applyTiming(values.timing, *timing);
  return values;
}

std::mutex settingsMutex;
std::optional<Values> loaded;

// The caller must hold settingsMutex for the lazy load and for as long as it uses the reference.
Values& current() {
  if (!loaded) loaded = readEnvironment();
  return *loaded;
}

}  // namespace

std::string Settings::pipeGroup() {
  std::lock_guard lock(settingsMutex);
  return current().pipeGroup;
}

std::vector<std::string> Settings::defaultDnsServers() {
  std::lock_guard lock(settingsMutex);
  return current().defaultDns;
}

std::uint16_t Settings::resolverPort() {
  std::lock_guard lock(settingsMutex);
  return current().resolverPort;
}

Timing Settings::timing() {
  std::lock_guard lock(settingsMutex);
  return current().timing;
}

void Settings::setTimingForTesting(const Timing& timing) {
  std::lock_guard lock(settingsMutex);
  // Loading through current() first means that no later getter reads the environment over these
  // timings until resetForTesting().
  current().timing = timing;
}

void Settings::resetForTesting() {
  std::lock_guard lock(settingsMutex);
  loaded.reset();
}

}  // namespace brenvik
