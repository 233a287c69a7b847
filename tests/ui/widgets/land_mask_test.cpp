/*
 * Tests the land table and the point grid that LandMask builds on it, from the raw vertices up.
 * The vertex count, extents and simplicity of each ring come first, then the even-odd point test
 * on small shapes, then isLand against a reference outline, and last the latitude rows and the
 * points on the sphere. The reference outline is a flat vertex array cut up by ring sizes, and it
 * goes through the same _contains that the small shapes pin down.
 */
#include "ui/widgets/land_mask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

namespace {

#include "land_reference.inc"

using zelmor::LandMask;

// The bounds are compared exactly with the table's doubles, so each must be written as the same
// decimal as the vertex that reaches it. The count leaves out a closing vertex, because the rings
// do not repeat their first one.
struct Extents {
  int vertices;
  double lon0, lon1, lat0, lat1;
};

// Each row's vertex count and the extents of its longitudes and latitudes.
constexpr Extents kRowExtents[] = {
    {85, -168, -56, 7.5, 72},
    {9, -90, -62, 62.5, 73.5},
    {4, -118, -101, 68.5, 73},
    {5, -95, -62, 77, 83},
    {15, -73, -18, 60, 83.5},
    {8, -85, -74.2, 19.9, 23.2},
    {5, -74.4, -68.3, 17.6, 19.9},
    {44, -81, -35, -54.5, 12},
    {57, -17.3, 51, -34.8, 37.3},
    {8, 43.5, 50.5, -25.5, -12},
    {57, -9.5, 40, 36.2, 60.5},
    {29, 5, 31, 55.5, 71},
    {16, -6.2, 1.7, 50, 58.6},
    {6, -10.3, -6, 51.5, 55.2},
    {6, -24, -13.5, 63.4, 66.5},
    {5, 11, 27, 76.5, 80.2},
    {6, 52, 68, 71, 76.8},
    {165, 26.3, 179.9, 1.3, 77.7},
    {5, -180, -169, 64.5, 69},
    {18, 130, 141.9, 31.3, 41.4},
    {8, 140, 145.5, 41.5, 45.4},
    {5, 142, 143.5, 46, 54.3},
    {4, 120.1, 122, 22, 25.3},
    {4, 108.6, 111, 18.2, 20.1},
    {4, 79.8, 81.9, 6, 9.8},
    {8, 120, 124, 12.7, 18.5},
    {6, 122, 126.5, 5.6, 9.2},
    {15, 109, 119.2, -3.8, 7},
    {10, 95.2, 106, -5.9, 5.6},
    {10, 105.2, 114.6, -8.7, -6},
    {14, 119.4, 125, -5.6, 1.6},
    {18, 131, 150, -10.3, -0.9},
    {49, 113.2, 153.6, -39, -10.8},
    {4, 144.7, 148.3, -43.6, -40.7},
    {10, 172.7, 178.5, -41.3, -34.4},
    {8, 166.5, 174.3, -46.6, -40.5},
};

using Points = std::vector<std::pair<double, double>>;

// Pairs compare by value, which the built-in two-element arrays of a row do not, so whole rings
// can then go through EXPECT_EQ.
Points pointsOf(LandMask::Row row) {
  Points points;
  for (const auto& vertex : row)
    points.emplace_back(vertex[0], vertex[1]);
  return points;
}

// True when the segments a-b and c-d cross at a point inside both.
bool cross(std::pair<double, double> a, std::pair<double, double> b, std::pair<double, double> c,
           std::pair<double, double> d) {
  // Twice the signed area of the triangle o, p, q; its sign tells on which side of the line o-p
  // the point q lies. For (0,0), (10,0) and (5,5) it is 10 * 5 - 0 * 5 = 50, so q is on the left.
  const auto side = [](auto o, auto p, auto q) {
    return (p.first - o.first) * (q.second - o.second) - (p.second - o.second) * (q.first - o.first);
  };
  // Each segment must have its ends on opposite sides of the other's line. An end that lies on the
  // line makes its product 0, so segments that merely touch or run along each other do not count
  // as crossing.
  return side(c, d, a) * side(c, d, b) < 0 && side(a, b, c) * side(a, b, d) < 0;
}

TEST(LandMask, TableHasItsRowsCountsAndExtents) {
  const auto& rows = LandMask::rows();
  // Must stop the test on failure, because kRowExtents is indexed with the table's row numbers
  // below.
  ASSERT_EQ(rows.size(), std::size(kRowExtents));
  std::size_t total = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Points points = pointsOf(rows[i]);
    const Extents& want = kRowExtents[i];
    total += points.size();
    // Also a guard for the lines below: every expected count is at least 4, so the iterators from
    // minmax_element can be dereferenced.
    ASSERT_EQ(points.size(), static_cast<std::size_t>(want.vertices)) << "row " << i;
    const auto [lonLow, lonHigh] =
        std::minmax_element(points.begin(), points.end(), [](auto a, auto b) { return a.first < b.first; });
    const auto [latLow, latHigh] =
        std::minmax_element(points.begin(), points.end(), [](auto a, auto b) { return a.second < b.second; });
    EXPECT_EQ(lonLow->first, want.lon0) << "row " << i;
    EXPECT_EQ(lonHigh->first, want.lon1) << "row " << i;
    EXPECT_EQ(latLow->second, want.lat0) << "row " << i;
    EXPECT_EQ(latHigh->second, want.lat1) << "row " << i;
    // A closed ring without its closing vertex: no vertex repeats its predecessor, the last
    // included.
    for (std::size_t v = 0; v < points.size(); ++v) {
      EXPECT_NE(points[v], points[(v + 1) % points.size()]) << "row " << i << " vertex " << v;
    }
    // A simple ring: no two edges cross.
    const std::size_t n = points.size();
    for (std::size_t e = 0; e < n; ++e) {
      // Starts two edges on, because edges e and e + 1 share a vertex.
      for (std::size_t f = e + 2; f < n; ++f) {
        // The last edge ends at vertex 0, where edge 0 starts. For e = 0 and f = n - 1 the sum
        // wraps to 0, so that neighbouring pair is skipped too.
        if ((f + 1) % n == e) continue;
        EXPECT_FALSE(cross(points[e], points[(e + 1) % n], points[f], points[(f + 1) % n]))
            << "row " << i << " edges " << e << " and " << f;
      }
    }
  }
  // The sum of the vertices column above. A row that is changed together with its expected count
  // still shows up here.
  EXPECT_EQ(total, 730u);
}

// Counts and extents say nothing about the order of the vertices or where a ring starts. Four
// short rows are compared in full, two long ones by their first vertices.
TEST(LandMask, GivenRowsAndStartsAreKeptAsWritten) {
  const auto& rows = LandMask::rows();
  struct Case {
    std::size_t row;
    Points start;
    // True when start lists the complete ring and not just its beginning.
    bool whole;
  };
  const Case cases[] = {
      {2, {{-118, 73}, {-102, 73}, {-101, 69}, {-117, 68.5}}, true},
      {18, {{-180, 65}, {-172, 64.5}, {-169, 66}, {-175, 67.5}, {-180, 69}}, true},
      {22, {{120.1, 23}, {121.5, 25.3}, {122, 24.8}, {120.8, 22}}, true},
      {33, {{144.7, -40.7}, {148.3, -40.9}, {148, -43.2}, {146, -43.6}}, true},
      {0, {{-168, 66}, {-162, 70}, {-156, 71.5}, {-140, 69.5}}, false},
      {17, {{40, 47}}, false},
  };
  for (const Case& c : cases) {
    const Points points = pointsOf(rows[c.row]);
    if (c.whole) {
      EXPECT_EQ(points, c.start) << "row " << c.row;
    }
    // Keeps the iterator sum below from running past the end of a row that is too short.
    ASSERT_GE(points.size(), c.start.size());
    EXPECT_EQ(Points(points.begin(), points.begin() + static_cast<long>(c.start.size())), c.start)
        << "row " << c.row;
  }
}

bool referenceIsLand(double lon, double lat) {
  // Even-odd over every ring of the outline, so that a polygon's holes come out as water. Rings
  // that cross the 180th meridian run on past it, so the point is also tried a turn away.
  for (const double turn : {-360.0, 0.0, 360.0}) {
    // Reset for each turn, so that the parity counted for one copy of the point does not carry
    // over to the next. A point at -175 is tried at -535, -175 and 185, and the last one meets a
    // ring that runs on past 180.
    bool inside = false;
    // Walks the flat vertex array; each size takes the next slice. Sizes of 4 and 3 would give
    // vertices 0 to 3 and 4 to 6, so the sizes and the array must stay in step.
    const double(*next)[2] = kReferenceVertices;
    for (const int size : kReferenceRingSizes) {
      const LandMask::Row ring{next, static_cast<std::size_t>(size)};
      if (LandMask::_contains(ring, lon + turn, lat)) inside = !inside;
      next += size;
    }
    if (inside) return true;
  }
  return false;
}

// The score is the points both call land over the points either calls land, so the wide ocean they
// agree on cannot raise it. With 90 shared points and 10 disputed ones it is 90 / 100 = 0.9, which
// just passes.
TEST(LandMask, MaskMatchesTheSourceOutlineOnTheGrid) {
  int both = 0;
  int either = 0;
  for (const auto& row : LandMask::_gridRows(2.6)) {
    // Starts half a step in from the western edge, and each latitude has its own step. A step of
    // 13 gives longitudes from -173.5 to 177.5.
    for (double lon = -180 + row.lonStep / 2; lon < 180; lon += row.lonStep) {
      const bool table = LandMask::isLand(lon, row.lat);
      const bool source = referenceIsLand(lon, row.lat);
      both += table && source;
      either += table || source;
    }
  }
  // Rules out a division by zero below.
  ASSERT_GT(either, 0);
  EXPECT_GE(static_cast<double>(both) / either, 0.9) << both << " of " << either;
}

TEST(LandMask, ContainsIsTheEvenOddCrossingTest) {
  // The edge from the last vertex back to the first is implied. Without the one from (0,10) to
  // (0,0), the square's cases at latitude 5 could not all hold, whichever way the crossings are
  // counted.
  const double square[][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  // At latitude 5 the vertex (10,5) counts as below. The edge from (0,0) then has both ends below
  // and is not crossed, while the edge on to (0,10) is crossed at x = 10: one crossing, not two.
  const double triangle[][2] = {{0, 0}, {10, 5}, {0, 10}};
  // Has a vertex at latitude 0 on both sides, so the rule is tried to the left and to the right of
  // the centre.
  const double diamond[][2] = {{0, -5}, {5, 0}, {0, 5}, {-5, 0}};
  struct Case {
    LandMask::Row row;
    double x, y;
    bool inside;
  };
  const Case cases[] = {
      {square, 5, 5, true},
      {square, 15, 5, false},
      {square, -1, 5, false},
      // Edges along the tested latitude never count: the bottom edge is in, the top edge out.
      {square, 5, 0, true},
      {square, 5, 10, false},
      // A vertex at the tested latitude counts as below it.
      {triangle, 5, 5, true},
      {triangle, 11, 5, false},
      {triangle, -1, 5, false},
      {diamond, 0, 0, true},
      {diamond, -10, 0, false},
      {diamond, 6, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LandMask::_contains(c.row, c.x, c.y), c.inside) << c.x << "," << c.y;
  }
}

// _contains does no wrapping of longitudes. The values -180 and 180 name the same meridian, yet
// row 18 holds the first and row 17 does not hold the second.
TEST(LandMask, RowsMeetAtTheAntimeridian) {
  const auto& rows = LandMask::rows();
  // Chukotka west of the 180th meridian is row 18, whose western edge lies on it.
  EXPECT_TRUE(LandMask::_contains(rows[18], -180, 66));
  EXPECT_TRUE(LandMask::_contains(rows[18], -175, 66));
  EXPECT_FALSE(LandMask::_contains(rows[17], -175, 66));
  // East of it, Asia reaches 179.9 and no further: 180 itself is not inside it.
  EXPECT_TRUE(LandMask::_contains(rows[17], 175, 67));
  EXPECT_FALSE(LandMask::_contains(rows[18], 175, 67));
  EXPECT_FALSE(LandMask::_contains(rows[17], 180, 67));
}

TEST(LandMask, IsLandOnKnownPlaces) {
  struct Case {
    // Longitude comes first, as in the table, so {134, -25} is 134 east and 25 south.
    double lon, lat;
    bool land;
  };
  const Case cases[] = {
      {-0.13, 51.51, true}, {-45, 72, true}, {134, -25, true}, {20, 5, true},    {-60, -10, true},
      {-100, 45, true},     {100, 50, true}, {-30, 30, false}, {-150, 0, false}, {80, -20, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LandMask::isLand(c.lon, c.lat), c.land) << c.lon << "," << c.lat;
}

TEST(LandMask, GridOfStep2Point6) {
  const auto rows = LandMask::_gridRows(2.6);
  // From -58.7 to 81.7 is 140.4, or 54 steps of 2.6, which makes 55 rows.
  ASSERT_EQ(rows.size(), 55u);
  EXPECT_NEAR(rows.front().lat, -58.7, 1e-9);
  EXPECT_NEAR(rows.back().lat, 81.7, 1e-9);
  // The step widens as 2.6 / cos(latitude) to keep the points evenly spread. At 81.7 that would be
  // about 18, so this row shows the limit of 5 * 2.6 = 13.
  EXPECT_NEAR(rows.back().lonStep, 13, 1e-9) << "near the poles the step is at most five times 2.6";
  const auto nearest = std::min_element(rows.begin(), rows.end(),
                                        [](auto a, auto b) { return std::abs(a.lat) < std::abs(b.lat); });
  EXPECT_NEAR(nearest->lat, 1.1, 1e-9);
  // 2.6 / cos(1.1 degrees) is about 2.6005, so close to the equator the widening hardly shows.
  EXPECT_NEAR(nearest->lonStep, 2.6005, 1e-4);
}

TEST(LandMask, PointsAreTheLandOfTheGridBuiltOnce) {
  const auto& points = LandMask::points();
  // The same address on both calls shows that the points are kept and not built anew.
  EXPECT_EQ(&points, &LandMask::points());
  EXPECT_EQ(points.size(), LandMask::_sphere(2.6).size());
  ASSERT_GT(points.size(), 500u);
  for (const auto& v : points) {
    // Each point lies on the unit sphere. ASSERT ends the test at the first bad point, where
    // EXPECT could report hundreds.
    ASSERT_NEAR(v.x * v.x + v.y * v.y + v.z * v.z, 1, 1e-12);
  }
}

}  // namespace
