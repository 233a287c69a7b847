/*
 * Checks the conversion of latitude and longitude to a unit vector, and the lookup of hub cities.
 * In the vector x points east, y north and z out through latitude 0, longitude 0.
 */
#include "ui/widgets/geo_point.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using zelmor::GeoPoint;

TEST(GeoPoint, UnitPointsAlongTheGlobesAxes) {
  struct Case {
    GeoPoint point;
    double x, y, z;
  };
  // At a pole the longitude has no effect, so {-90, 45} still gives (0, -1, 0). The tolerance
  // absorbs the tiny remainder that sine and cosine leave where the exact value is 0.
  const Case cases[] = {
      {{0, 0}, 0, 0, 1},  {{0, 90}, 1, 0, 0},    {{0, -90}, -1, 0, 0},
      {{90, 0}, 0, 1, 0}, {{-90, 45}, 0, -1, 0}, {{0, 180}, 0, 0, -1},
  };
  for (const Case& c : cases) {
    const auto v = c.point.unit();
    EXPECT_NEAR(v.x, c.x, 1e-12) << c.point.lat << "," << c.point.lon;
    EXPECT_NEAR(v.y, c.y, 1e-12) << c.point.lat << "," << c.point.lon;
    EXPECT_NEAR(v.z, c.z, 1e-12) << c.point.lat << "," << c.point.lon;
  }
  const auto london = GeoPoint{51.51, -0.13}.unit();
  EXPECT_NEAR(london.x * london.x + london.y * london.y + london.z * london.z, 1, 1e-12);
  EXPECT_LT(london.x, 0) << "west of Greenwich";
}

TEST(GeoPoint, CityKnowsTheNineHubsByExactName) {
  struct Case {
    const char* name;
    double lat, lon;
  };
  const Case cases[] = {
      {"San Francisco", 37.77, -122.42}, {"New York", 40.71, -74.01}, {"Atlanta", 33.75, -84.39},
      {"Toronto", 43.65, -79.38},        {"London", 51.51, -0.13},    {"Amsterdam", 52.37, 4.9},
      {"Frankfurt", 50.11, 8.68},        {"Singapore", 1.35, 103.82}, {"Sydney", -33.87, 151.21},
  };
  for (const Case& c : cases) {
    const auto point = GeoPoint::city(QString::fromUtf8(c.name));
    // The test has to stop on an unknown city, because the next lines dereference the result.
    ASSERT_TRUE(point.has_value()) << c.name;
    EXPECT_EQ(point->lat, c.lat) << c.name;
    EXPECT_EQ(point->lon, c.lon) << c.name;
  }
  // Case, outer spaces and a doubled inner space all count, so the lookup neither trims nor folds
  // its input.
  for (const char* other : {"london", "LONDON", " London", "London ", "Paris", "", "New  York"}) {
    EXPECT_FALSE(GeoPoint::city(QString::fromUtf8(other)).has_value()) << '"' << other << '"';
  }
}

}  // namespace
