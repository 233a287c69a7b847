#!/usr/bin/env python3
"""Generates the globe's land table from Natural Earth's land outline (world-atlas land-110m.json).

Usage: generate_land_table.py <land-110m.json> <output folder>

Writes <output>/land_table.inc (the coarse rows that the land dot grid tests against) and
<output>/land_reference.inc (every ring of the source outline, for the tests that compare the two).
Each row of ROWS names the part of the outline it is cut from (a box, and chords across the narrow
land bridges that the source joins), its vertex count and its extents; the cut ring is simplified
to the count, its given first vertices are kept as written and the rest is fitted to the extents.
The output depends only on the input file: the same file gives the same bytes.
"""

import json
import math
import pathlib
import sys

PANAMA = ((-77.4, 8.7), (-77.9, 7.2))
SUEZ = ((32.3, 31.3), (32.6, 29.9))
EURASIA = (SUEZ, (60.0, 50.0))

# name, vertex count, longitudes, latitudes, clip box (lon0, lon1, lat0, lat1), chords
# ((end, end), point kept), first vertices kept as written (a full row when it has them all).
ROWS = [
    ("North and Central America", 85, (-168, -56), (7.5, 72), (-170, -50, 7, 73),
     [(PANAMA, (-100.0, 45.0))], [(-168, 66), (-162, 70), (-156, 71.5), (-140, 69.5)]),
    ("Baffin Island", 9, (-90, -62), (62.5, 73.5), (-91, -60, 61, 74), [], []),
    ("Victoria Island", 4, (-118, -101), (68.5, 73), None, [],
     [(-118, 73), (-102, 73), (-101, 69), (-117, 68.5)]),
    ("Ellesmere Island", 5, (-95, -62), (77, 83), (-98, -60, 76, 84), [], []),
    ("Greenland", 15, (-73, -18), (60, 83.5), (-75, -10, 59, 84), [], []),
    ("Cuba", 8, (-85, -74.2), (19.9, 23.2), (-85.5, -74, 19.5, 23.5), [], []),
    ("Hispaniola", 5, (-74.4, -68.3), (17.6, 19.9), (-75, -68, 17, 20.5), [], []),
    ("South America", 44, (-81, -35), (-54.5, 12), (-82, -30, -56, 13),
     [(PANAMA, (-60.0, -10.0))], []),
    ("Africa", 57, (-17.3, 51), (-34.8, 37.3), (-20, 52, -36, 38), [(SUEZ, (20.0, 0.0))], []),
    ("Madagascar", 8, (43.5, 50.5), (-25.5, -12), (43, 51, -26, -11.5), [], []),
    ("Europe", 57, (-9.5, 40), (36.2, 60.5), (-10, 40, 36, 60.5), [EURASIA], []),
    ("Scandinavia", 29, (5, 31), (55.5, 71), (4.5, 31.5, 55.5, 71.5), [EURASIA], []),
    ("Great Britain", 16, (-6.2, 1.7), (50, 58.6), (-7, 2, 49.5, 59), [], []),
    ("Ireland", 6, (-10.3, -6), (51.5, 55.2), (-11, -5.5, 51, 55.5), [], []),
    ("Iceland", 6, (-24, -13.5), (63.4, 66.5), (-25, -13, 63, 67), [], []),
    ("Svalbard", 5, (11, 27), (76.5, 80.2), (10, 28, 76, 81), [], []),
    ("Novaya Zemlya", 6, (52, 68), (71, 76.8), (51, 70, 70, 77.5), [], []),
    ("Asia", 165, (26.3, 179.9), (1.3, 77.7), (26.3, 180, 1, 78), [EURASIA], [(40, 47)]),
    ("Chukotka beyond the 180th meridian", 5, (-180, -169), (64.5, 69), None, [],
     [(-180, 65), (-172, 64.5), (-169, 66), (-175, 67.5), (-180, 69)]),
    ("Honshu and the southern Japanese islands", 18, (130, 141.9), (31.3, 41.4),
     (129, 142.5, 30.5, 41.6), [], []),
    ("Hokkaido", 8, (140, 145.5), (41.5, 45.4), (139, 146, 41.4, 46), [], []),
    ("Sakhalin", 5, (142, 143.5), (46, 54.3), (141, 145, 45.5, 55), [], []),
    ("Taiwan", 4, (120.1, 122), (22, 25.3), None, [],
     [(120.1, 23), (121.5, 25.3), (122, 24.8), (120.8, 22)]),
    ("Hainan", 4, (108.6, 111), (18.2, 20.1), (108, 112, 17.5, 20.5), [], []),
    ("Sri Lanka", 4, (79.8, 81.9), (6, 9.8), (79, 82.5, 5.5, 10.5), [], []),
    ("Luzon", 8, (120, 124), (12.7, 18.5), (119.5, 124.5, 12.5, 19), [], []),
    ("Mindanao", 6, (122, 126.5), (5.6, 9.2), (121.5, 127, 5, 10), [], []),
    ("Borneo", 15, (109, 119.2), (-3.8, 7), (108, 120, -4.5, 7.5), [], []),
    ("Sumatra", 10, (95.2, 106), (-5.9, 5.6), (95, 106.5, -6.5, 6), [], []),
    ("Jawa", 10, (105.2, 114.6), (-8.7, -6), (105, 115, -9, -5.5), [], []),
    ("Sulawesi", 14, (119.4, 125), (-5.6, 1.6), (118.5, 125.5, -6, 2), [], []),
    ("New Guinea", 18, (131, 150), (-10.3, -0.9), (130.5, 151, -11, -0.5), [], []),
    ("Australia", 49, (113.2, 153.6), (-39, -10.8), (112, 154, -40, -10), [], []),
    ("Tasmania", 4, (144.7, 148.3), (-43.6, -40.7), None, [],
     [(144.7, -40.7), (148.3, -40.9), (148, -43.2), (146, -43.6)]),
    ("New Zealand, North Island", 10, (172.7, 178.5), (-41.3, -34.4), (172, 179, -41.7, -34),
     [], []),
    ("New Zealand, South Island", 8, (166.5, 174.3), (-46.6, -40.5), (166, 174.5, -47, -40.4),
     [], []),
]


class TableError(Exception):
    pass


def decode_polygons(topology):
    """The polygons of the "land" object: each a list of rings, the outline first and its holes
    after it; a ring is a list of (lon, lat) without a repeated closing vertex."""
    scale_x, scale_y = topology["transform"]["scale"]
    shift_x, shift_y = topology["transform"]["translate"]
    arcs = []
    for arc in topology["arcs"]:
        x = y = 0
        points = []
        for dx, dy in arc:  # quantised positions, each a delta from the previous one
            x += dx
            y += dy
            points.append((x * scale_x + shift_x, y * scale_y + shift_y))
        arcs.append(points)

    def ring_of(indices):
        ring = []
        for index in indices:
            points = arcs[index] if index >= 0 else arcs[~index][::-1]
            ring.extend(points if not ring else points[1:])  # arcs share their end points
        if len(ring) > 1 and ring[0] == ring[-1]:
            ring.pop()
        return unwrap(ring)

    result = []
    for geometry in topology["objects"]["land"]["geometries"]:
        polygons = geometry["arcs"]
        if geometry["type"] == "Polygon":
            polygons = [polygons]
        elif geometry["type"] != "MultiPolygon":
            raise TableError("unexpected geometry " + geometry["type"])
        for polygon in polygons:
            result.append([ring_of(ring) for ring in polygon])
    return result


def unwrap(ring):
    """The ring with longitudes shifted by whole turns so that no edge jumps across the 180th
    meridian (the source's outlines are spherical: Chukotka runs on from 180 at -180). Rings that
    circle a pole (Antarctica) are left as they are."""
    out = [ring[0]]
    for lon, lat in ring[1:]:
        while lon - out[-1][0] > 180:
            lon -= 360
        while lon - out[-1][0] < -180:
            lon += 360
        out.append((lon, lat))
    if abs(out[-1][0] - out[0][0]) > 180:
        return ring
    turns = math.floor((min(lon for lon, _ in out) + 180) / 360)  # westmost point in [-180, 180)
    return [(lon - 360 * turns, lat) for lon, lat in out]


def signed_area(ring):
    return sum(ring[i - 1][0] * ring[i][1] - ring[i][0] * ring[i - 1][1]
               for i in range(len(ring))) / 2


def contains(ring, x, y):
    """Even-odd crossing test, the same rule as the app's land mask."""
    inside = False
    j = len(ring) - 1
    for i in range(len(ring)):
        (xi, yi), (xj, yj) = ring[i], ring[j]
        if (yi > y) != (yj > y) and x < xi + (xj - xi) * (y - yi) / (yj - yi):
            inside = not inside
        j = i
    return inside


def split(ring, chord, kept):
    """The part of `ring` on `kept`'s side of the chord between the vertices nearest its ends."""
    def nearest(point):
        return min(range(len(ring)),
                   key=lambda i: (ring[i][0] - point[0]) ** 2 + (ring[i][1] - point[1]) ** 2)
    a, b = sorted((nearest(chord[0]), nearest(chord[1])))
    first = ring[a:b + 1]
    second = ring[b:] + ring[:a + 1]
    if len(first) < 3 or len(second) < 3:
        raise TableError("a chord does not cut its ring")
    return first if contains(first, *kept) else second


def clip(ring, box):
    """Sutherland-Hodgman clipping of the ring by the box (lon0, lon1, lat0, lat1)."""
    lon0, lon1, lat0, lat1 = box
    edges = [(0, lon0, 1), (0, lon1, -1), (1, lat0, 1), (1, lat1, -1)]
    for axis, limit, side in edges:
        if not ring:
            break
        inside = [(p[axis] - limit) * side >= 0 for p in ring]
        out = []
        for i in range(len(ring)):
            j = i - 1
            if inside[i] != inside[j]:
                p, q = ring[j], ring[i]
                t = (limit - p[axis]) / (q[axis] - p[axis])
                out.append((p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])))
            if inside[i]:
                out.append(ring[i])
        ring = out
    return ring


def crosses(p1, p2, p3, p4):
    """True when the segments p1-p2 and p3-p4 cross at a point inside both."""
    def side(o, a, b):
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])
    return (side(p3, p4, p1) * side(p3, p4, p2) < 0 and
            side(p1, p2, p3) * side(p1, p2, p4) < 0)


def is_simple(ring):
    n = len(ring)
    return not any(crosses(ring[i], ring[(i + 1) % n], ring[j], ring[(j + 1) % n])
                   for i in range(n) for j in range(i + 2, n) if (j + 1) % n != i)


def simplify(points, count, closed):
    """Visvalingam-Whyatt: drops the vertex of the smallest triangle until `count` are left,
    passing over a vertex whose removal would make the outline cross itself (an open chain
    keeps its two ends)."""
    points = list(points)
    while len(points) > count:
        n = len(points)

        def area(i):
            (ax, ay), (bx, by), (cx, cy) = points[i - 1], points[i], points[(i + 1) % n]
            return abs((bx - ax) * (cy - ay) - (cx - ax) * (by - ay))

        def keeps_simple(i):
            a, b = points[i - 1], points[(i + 1) % n]
            edges = range(n) if closed else range(n - 1)
            return not any(crosses(a, b, points[e], points[(e + 1) % n]) for e in edges
                           if e not in ((i - 2) % n, (i - 1) % n, i, (i + 1) % n))

        order = sorted(range(n) if closed else range(1, n - 1), key=area)
        removable = next((i for i in order if keeps_simple(i)), None)
        if removable is None:
            break
        del points[removable]
    if len(points) != count:
        raise TableError("the cut ring cannot be simplified to its row (%d)" % len(points))
    return points


def fit(values, low, high):
    smallest, largest = min(values), max(values)
    if largest == smallest:
        raise TableError("a row is flat")
    return [low + (v - smallest) * (high - low) / (largest - smallest) for v in values]


def build_row(polygons, row):
    name, count, lons, lats, box, chords, given = row
    if len(given) == count:
        return [tuple(map(float, p)) for p in given]
    candidates = []
    for polygon in polygons:
        ring = polygon[0]  # rows are simple rings: holes are left out
        if chords and not any(contains(ring, *kept) for _, kept in chords):
            continue  # a row with chords is cut from the outline its chords cut
        for chord, kept in chords:
            if contains(ring, *kept):
                ring = split(ring, chord, kept)
        clipped = clip(ring, box)
        if len(clipped) >= 3:
            # The piece's area weighted by the share of its outline that it keeps: an island in
            # the box wins over a corner cut from a larger outline.
            area = abs(signed_area(clipped))
            candidates.append((area * area / abs(signed_area(ring)), clipped))
    if not candidates:
        raise TableError("nothing of the outline lies in the box of " + name)
    ring = max(candidates, key=lambda c: c[0])[1]
    if not given:
        rest = simplify(ring, count, closed=True)
    else:
        # The given vertices replace the stretch of coast between the two nearest them.
        def nearest(point):
            return min(range(len(ring)),
                       key=lambda i: (ring[i][0] - point[0]) ** 2 + (ring[i][1] - point[1]) ** 2)
        start = nearest(given[0])
        ring = ring[start:] + ring[:start]
        end = nearest(given[-1])
        if end > len(ring) // 2:
            ring = ring[:1] + ring[1:][::-1]
            end = nearest(given[-1])
        rest = simplify(ring[end + 1:], count - len(given), closed=False)
    xs = fit([p[0] for p in rest], *lons)
    ys = fit([p[1] for p in rest], *lats)
    # Written to two decimals: the checks below are of the numbers as written.
    result = [tuple(map(float, p)) for p in given] + [
        (round(x, 2), round(y, 2)) for x, y in zip(xs, ys)]
    if any(result[i - 1] == result[i] for i in range(len(result))):
        raise TableError("the row repeats a vertex")
    if not is_simple(result):
        raise TableError("the row crosses itself")
    return result


def number(value):
    text = "%.2f" % value
    return "0.00" if text == "-0.00" else text


def write_if_changed(path, text):
    if not path.exists() or path.read_text() != text:
        path.write_text(text)


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    source = pathlib.Path(argv[1])
    out = pathlib.Path(argv[2])
    out.mkdir(parents=True, exist_ok=True)
    try:
        polygons = decode_polygons(json.loads(source.read_text()))
        rings = [ring for polygon in polygons for ring in polygon]
        rows = []
        for row in ROWS:
            try:
                rows.append(build_row(polygons, row))
            except TableError as error:
                raise TableError("%s: %s" % (row[0], error)) from error
    except (TableError, KeyError, ValueError) as error:
        print("generate_land_table.py: %s: %s" % (source, error), file=sys.stderr)
        return 1
    header = "// Generated by tools/land_table/generate_land_table.py from %s; do not edit.\n" % (
        source.name)
    table = [header, "// kLandRowSizes[i] vertices of (longitude, latitude) per row, in order.\n"]
    table.append("constexpr int kLandRowSizes[] = {%s};\n" % ", ".join(str(len(r)) for r in rows))
    table.append("constexpr double kLandVertices[][2] = {\n")
    for (name, *_), row in zip(ROWS, rows):
        table.append("    // %s\n" % name)
        for lon, lat in row:
            table.append("    {%s, %s},\n" % (number(lon), number(lat)))
    table.append("};\n")
    write_if_changed(out / "land_table.inc", "".join(table))
    reference = [header, "// Every ring of the source outline, in order.\n"]
    reference.append("constexpr int kReferenceRingSizes[] = {%s};\n" %
                     ", ".join(str(len(r)) for r in rings))
    reference.append("constexpr double kReferenceVertices[][2] = {\n")
    for ring in rings:
        reference.extend("    {%r, %r},\n" % p for p in ring)
    reference.append("};\n")
    write_if_changed(out / "land_reference.inc", "".join(reference))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
