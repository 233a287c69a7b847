#pragma once

#include <QString>
#include <optional>
#include <variant>

#include "core/servers/server.h"

namespace zelmor {

// Use the fastest server; every instance equals every other.
struct FastestChoice {
  bool operator==(const FastestChoice& other) const = default;
};

// Use one city, by its location name.
struct CityChoice {
  QString location;

  bool operator==(const CityChoice& other) const = default;
};

// The kind of server choice the user made last. Only the kind is stored ("servers.choice":
// "fastest" or "city"); the city is the location of the server the caller has selected. The
// held location of the fastest pick is kept beside it ("servers.fastestHeld"). The static members
// work over one hidden cache of the stored kind; event-loop thread only.
class ServerChoice {
public:
  ServerChoice(FastestChoice fastest = {}) : _value(fastest) {}
  ServerChoice(CityChoice city) : _value(std::move(city)) {}

  bool isFastest() const { return std::holds_alternative<FastestChoice>(_value); }
  // The city of a `CityChoice`; none for `FastestChoice`.
  std::optional<QString> location() const;

  bool operator==(const ServerChoice& other) const = default;

  // Caches the stored kind; `ServerCatalog::load` calls it.
  static void load();
  // Caches the choice's kind and stores it.
  static void store(const ServerChoice& choice);
  // Reads the stored kind again, caches it and resolves it for the city.
  static ServerChoice current(const std::optional<QString>& city);
  // Resolves the cached kind for the city without reading the preferences.
  static ServerChoice now(const std::optional<QString>& city);
  // "fastest": the fastest; "city": that city, or the fastest without one; any other kind or none:
  // the city when one is given, else the fastest.
  static ServerChoice resolve(const std::optional<QString>& kind, const std::optional<QString>& city);

  // Stores the server's location as the held fastest pick.
  static void holdFastest(const Server& server);
  static std::optional<QString> heldFastest();

  static void resetForTesting();

private:
  std::variant<FastestChoice, CityChoice> _value;
};

}  // namespace zelmor
