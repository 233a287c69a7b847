#pragma once

#include <QString>
#include <optional>

#include "ui/widgets/vec3.h"

namespace zelmor {

// A location on the Earth in degrees, north and east positive.
struct GeoPoint {
  double lat = 0;
  double lon = 0;

  // The point's unit vector on the globe's sphere.
  Vec3 unit() const;

  // The location of one of the hub cities, by its exact English name (case matters); none for
  // any other text.
  static std::optional<GeoPoint> city(const QString& name);
};

}  // namespace zelmor
