/*
 * Remembers whether the user wants the fastest server or a city, as a kind text cached in memory
 * and stored in the preferences. `load` and `store` fill the cache, `now` answers from it, and
 * `current` reloads it first; both leave the decision to `resolve`, which combines the kind with
 * the caller's city.
 */
#include "core/servers/server_choice.h"

#include "core/platform/preferences.h"

namespace zelmor {

namespace {

const QString choiceKey = QStringLiteral("servers.choice");
const QString heldKey = QStringLiteral("servers.fastestHeld");
const QString fastestKind = QStringLiteral("fastest");
const QString cityKind = QStringLiteral("city");

std::optional<QString>& cachedKind() {
  static std::optional<QString> kind;
  return kind;
}

}  // namespace

std::optional<QString> ServerChoice::location() const {
  if (const CityChoice* city = std::get_if<CityChoice>(&_value)) return city->location;
  return std::nullopt;
}

// A missing stored text empties the cache, so an earlier kind does not survive a reload.
void ServerChoice::load() {
  cachedKind() = Preferences::textValue(choiceKey);
}

void ServerChoice::store(const ServerChoice& choice) {
  const QString kind = choice.isFastest() ? fastestKind : cityKind;
  cachedKind() = kind;
  Preferences::setText(choiceKey, kind);
}

ServerChoice ServerChoice::current(const std::optional<QString>& city) {
  load();
  return now(city);
}

ServerChoice ServerChoice::now(const std::optional<QString>& city) {
  return resolve(cachedKind(), city);
}

// An absent kind compares unequal to `fastestKind`, so no kind with the city "Paris" gives Paris,
// while "city" without a city gives the fastest.
ServerChoice ServerChoice::resolve(const std::optional<QString>& kind, const std::optional<QString>& city) {
  if (kind == fastestKind || !city) return FastestChoice{};
  return CityChoice{*city};
}

void ServerChoice::holdFastest(const Server& server) {
  Preferences::setText(heldKey, server.location);
}

std::optional<QString> ServerChoice::heldFastest() {
  return Preferences::textValue(heldKey);
}

void ServerChoice::resetForTesting() {
  cachedKind().reset();
}

}  // namespace zelmor
