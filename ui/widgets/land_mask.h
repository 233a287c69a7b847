#pragma once

#include <span>
#include <vector>

#include "ui/widgets/vec3.h"

namespace zelmor {

// The land dot grid of the globe and the coarse land outlines it is sampled from.
class LandMask {
public:
  // One outline: (longitude, latitude) pairs in degrees, a closed ring without its closing vertex.
  using Row = std::span<const double[2]>;

  // The outlines, in the table's order.
  static const std::vector<Row>& rows();

  // True when (lon, lat) lies inside any outline.
  static bool isLand(double lon, double lat);

  // The grid of step 2.6 degrees, built at first use and shared read-only afterwards.
  static const std::vector<Vec3>& points();

  // The even-odd crossing test of one outline; a vertex at latitude `y` counts as below it.
  static bool _contains(Row row, double x, double y);

  // One latitude of the grid and the longitude step along it.
  struct GridRow {
    double lat;
    double lonStep;
  };
  // The latitudes of the grid of `step` degrees, south to north.
  static std::vector<GridRow> _gridRows(double step);

  // The unit vectors of the land points of the grid of `step` degrees.
  static std::vector<Vec3> _sphere(double step);
};

}  // namespace zelmor
