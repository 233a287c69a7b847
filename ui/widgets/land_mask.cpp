#include "ui/widgets/land_mask.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelmor {

namespace {

#include "land_table.inc"

constexpr double kRadians = std::numbers::pi / 180;

}  // namespace

const std::vector<LandMask::Row>& LandMask::rows() {
  static const std::vector<Row> table = [] {
    std::vector<Row> result;
    const double(*next)[2] = kLandVertices;
    for (const int size : kLandRowSizes) {
      result.emplace_back(next, static_cast<std::size_t>(size));
      next += size;
    }
    return result;
  }();
  return table;
}

bool LandMask::isLand(double lon, double lat) {
  const auto& table = rows();
  return std::any_of(table.begin(), table.end(), [&](Row row) { return _contains(row, lon, lat); });
}

bool LandMask::_contains(Row row, double x, double y) {
  bool inside = false;
  std::size_t j = row.size() - 1;
  for (std::size_t i = 0; i < row.size(); j = i++) {
    const double loni = row[i][0];
    const double lati = row[i][1];
    const double lonj = row[j][0];
    const double latj = row[j][1];
    // Ends at the same latitude never pass this test, so the division below is never by zero.
    if ((lati > y) != (latj > y)) {
      const double crossing = loni + (lonj - loni) * (y - lati) / (latj - lati);
      if (x < crossing) inside = !inside;
    }
  }
  return inside;
}

std::vector<LandMask::GridRow> LandMask::_gridRows(double step) {
  std::vector<GridRow> result;
  // Repeated addition, not multiplication: the grid's points are the sums' roundings.
  for (double lat = -60 + step / 2; lat < 84; lat += step) {
    // Rows near the poles keep a step of at most five times `step`.
    result.push_back({lat, step / std::max(std::cos(lat * kRadians), 0.2)});
  }
  return result;
}

std::vector<Vec3> LandMask::_sphere(double step) {
  std::vector<Vec3> result;
  for (const GridRow& row : _gridRows(step)) {
    const double cosLat = std::cos(row.lat * kRadians);
    const double sinLat = std::sin(row.lat * kRadians);
    for (double lon = -180 + row.lonStep / 2; lon < 180; lon += row.lonStep) {
      if (!isLand(lon, row.lat)) continue;
      result.push_back({std::sin(lon * kRadians) * cosLat, sinLat, std::cos(lon * kRadians) * cosLat});
    }
  }
  return result;
}

const std::vector<Vec3>& LandMask::points() {
  static const std::vector<Vec3> grid = _sphere(2.6);
  return grid;
}

}  // namespace zelmor
