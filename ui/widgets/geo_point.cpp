/*
 * Converts degrees to unit vectors and finds a few fixed cities by name.
 */
#include "ui/widgets/geo_point.h"

#include <array>
#include <cmath>
#include <numbers>

namespace zelmor {

namespace {

struct HubCity {
  const char* name;
  GeoPoint point;
};

constexpr std::array kHubCities{
    HubCity{"San Francisco", {37.77, -122.42}}, HubCity{"New York", {40.71, -74.01}},
    HubCity{"Atlanta", {33.75, -84.39}},        HubCity{"Toronto", {43.65, -79.38}},
    HubCity{"London", {51.51, -0.13}},          HubCity{"Amsterdam", {52.37, 4.9}},
    HubCity{"Frankfurt", {50.11, 8.68}},        HubCity{"Singapore", {1.35, 103.82}},
    HubCity{"Sydney", {-33.87, 151.21}},
};

}  // namespace

Vec3 GeoPoint::unit() const {
  constexpr double kRadians = std::numbers::pi / 180;
  const double latRad = lat * kRadians;
  const double lonRad = lon * kRadians;
  // x points east, y north and z out through latitude 0, longitude 0. Longitude 90 on the equator
  // gives (1, 0, 0) and the north pole (0, 1, 0), up to rounding; the length is 1 for any angles.
  return {std::sin(lonRad) * std::cos(latRad), std::sin(latRad), std::cos(latRad) * std::cos(lonRad)};
}

std::optional<GeoPoint> GeoPoint::city(const QString& name) {
  for (const HubCity& hub : kHubCities) {
    if (name == QLatin1String(hub.name)) return hub.point;
  }
  return std::nullopt;
}

}  // namespace zelmor
