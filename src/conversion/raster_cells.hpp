// The one triangle-to-cell rasteriser of the conversion and the voxeliser, and the budget that
// bounds one conversion's work. Cells have their centres on integer coordinates: a coordinate x
// lies in cell floor(x + 0.5). A triangle is swept slab by slab along the first axis after its
// dominant normal axis, row by row along the second and cell by cell along the dominant one; every
// cell its surface passes through is reported once, with the true area of the piece inside the
// cell and the barycentric weights of that piece's centroid.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/geometry.hpp"
#include "platform/cancellation.hpp"
#include "platform/error.hpp"

namespace Tessaria {

// The work bound of one conversion: visits still allowed and the most distinct cells a handler's
// collection may hold. Used from one thread; once `exceeded` is set it stays set and every loop of
// the conversion that sees it stops.
class ConversionRasterBudget {
 public:
  static constexpr std::int64_t defaultCellLimit = 1'048'576;
  static constexpr std::int64_t visitBudget = 16'777'216;

  // A tripped budget, reported by the conversion's entry points: "convert.rasterLimit".
  class Exceeded : public LimitError {
   public:
    Exceeded() : LimitError("convert.rasterLimit") {}
  };

  std::int64_t cellLimit = defaultCellLimit;
  std::int64_t remainingVisits = visitBudget;
  bool exceeded = false;

  // One visit recorded by a handler whose collection now holds `cellCount` cells: with visits
  // left and at most cellLimit cells the visit is taken, otherwise the budget trips. So the
  // 16,777,217th visit trips it, and so does the first visit after which 1,048,577 cells are held.
  void chargeVisit(std::int64_t cellCount) noexcept {
    if (remainingVisits != 0 && cellCount <= cellLimit) {
      --remainingVisits;
    } else {
      exceeded = true;
    }
  }

  // `visits` charges in a row whose last one saw `finalCellCount` cells (the counts in between
  // never larger): the same outcome as that many chargeVisit calls.
  void chargeVisits(std::int64_t visits, std::int64_t finalCellCount) noexcept {
    if (visits <= 0) return;
    if (visits > remainingVisits || finalCellCount > cellLimit) {
      exceeded = true;
      remainingVisits = visits > remainingVisits ? 0 : remainingVisits;
      return;
    }
    remainingVisits -= visits;
  }
};

// One reported cell; valid only during the handler's call.
struct RasterCellVisit {
  V3i cell;
  // Weights of the vertices a, b, c at the centroid of the piece inside the cell.
  std::array<float, 3> barycentric{};
  // The piece's area in square cell units (the true area, not the projected one); 0 for
  // degenerate triangles and pieces without area.
  float area = 0;
  // How the triangle's visits follow each other (the same for all of them; see visitedBefore).
  std::uint8_t order = 0;
};

// Whether a triangle whose visits have `order` visits cell `a` before cell `b`, so that the
// visits of one triangle reported through several windows can be put back in the order of one
// pass. An order below 3 is a sweep whose dominant axis d is that model axis: cells in increasing
// (u, v, d), u and v the two axes after d. From 8 on it is the walk of a degenerate triangle,
// which moves one way along every axis: bit k set where it goes down axis k.
inline bool visitedBefore(std::uint8_t order, const V3i& a, const V3i& b) noexcept {
  const std::int64_t p[3] = {a.x, a.y, a.z}, q[3] = {b.x, b.y, b.z};
  if (order < 3) {
    const int d = order, u = (d + 1) % 3, v = (d + 2) % 3;
    if (p[u] != q[u]) return p[u] < q[u];
    if (p[v] != q[v]) return p[v] < q[v];
    return p[d] < q[d];
  }
  for (int axis = 0; axis < 3; ++axis) {
    if (p[axis] != q[axis]) return (p[axis] < q[axis]) != ((order >> axis & 1) != 0);
  }
  return false;
}

// The cells whose coordinate along one model axis lies in [low, high]; all cells by default.
struct RasterWindow {
  int axis = 0;
  std::int64_t low = INT64_MIN;
  std::int64_t high = INT64_MAX;

  bool holds(std::int64_t coordinate) const noexcept {
    return coordinate >= low && coordinate <= high;
  }
  std::int64_t coordinate(const V3i& cell) const noexcept {
    return axis == 0 ? cell.x : (axis == 1 ? cell.y : cell.z);
  }
  bool holds(const V3i& cell) const noexcept { return holds(coordinate(cell)); }
};

// The cell a coordinate lies in: floor(x + 0.5), so a value exactly halfway goes to the upper cell.
// The floor is the truncation, one lower where that rounded up (a negative fraction), which is
// exact in the range of the result and needs no library call in the rasteriser's inner loops.
inline std::int64_t rasterCellIndex(double x) noexcept {
  const double shifted = x + 0.5;
  const auto truncated = static_cast<std::int64_t>(shifted);
  return static_cast<double>(truncated) > shifted ? truncated - 1 : truncated;
}

namespace Detail {

struct Point {
  double u, v, d;
};

// Room for any clipped polygon: each clip at most doubles the point count (an edge emits at most
// its intersection and its end point), and a triangle is clipped six times at most.
inline constexpr std::size_t polygonCapacity = 3 << 6;

struct Polygon {
  std::array<Point, polygonCapacity> points;
  std::size_t count = 0;
};

template <int Axis>
inline double coordinate(const Point& point) noexcept {
  if constexpr (Axis == 0) {
    return point.u;
  } else if constexpr (Axis == 1) {
    return point.v;
  } else {
    return point.d;
  }
}

// One Sutherland–Hodgman step: keeps the part with coordinate Axis ≥ plane (KeepAbove) or ≤
// plane; a point on the plane counts as inside.
template <int Axis, bool KeepAbove>
inline void clip(const Polygon& in, Polygon& out, double plane) noexcept {
  out.count = 0;
  if (in.count == 0) return;
  auto inside = [plane](const Point& point) {
    const double x = coordinate<Axis>(point);
    return KeepAbove ? x >= plane : x <= plane;
  };
  const Point* previous = &in.points[in.count - 1];
  bool previousInside = inside(*previous);
  for (std::size_t index = 0; index < in.count; ++index) {
    const Point& current = in.points[index];
    const bool currentInside = inside(current);
    if (currentInside != previousInside) {
      const double from = coordinate<Axis>(*previous);
      const double t = (plane - from) / (coordinate<Axis>(current) - from);
      out.points[out.count++] = Point{previous->u + (current.u - previous->u) * t,
                                      previous->v + (current.v - previous->v) * t,
                                      previous->d + (current.d - previous->d) * t};
    }
    if (currentInside) out.points[out.count++] = current;
    previous = &current;
    previousInside = currentInside;
  }
}

// The part of the polygon with low ≤ coordinate Axis ≤ high, through `scratch`: `in` itself, or
// `out`. `inLow` and `inHigh` are the polygon's least and greatest coordinate Axis; a plane that
// leaves every point inside is not clipped against, as that step would copy the points unchanged.
template <int Axis>
inline const Polygon& clipBetween(const Polygon& in, double inLow, double inHigh, Polygon& scratch,
                                  Polygon& out, double low, double high) noexcept {
  const bool cutsLow = !(inLow >= low), cutsHigh = !(inHigh <= high);
  if (cutsLow && cutsHigh) {
    clip<Axis, true>(in, scratch, low);
    clip<Axis, false>(scratch, out, high);
  } else if (cutsLow) {
    clip<Axis, true>(in, out, low);
  } else if (cutsHigh) {
    clip<Axis, false>(in, out, high);
  } else {
    return in;
  }
  return out;
}

// Min and max of coordinate Axis over the points.
template <int Axis>
inline void coordinateRange(const Polygon& polygon, double& low, double& high) noexcept {
  low = high = coordinate<Axis>(polygon.points[0]);
  for (std::size_t index = 1; index < polygon.count; ++index) {
    const double x = coordinate<Axis>(polygon.points[index]);
    low = x < low ? x : low;
    high = x > high ? x : high;
  }
}

struct TriangleFrame {
  Point a{}, b{}, c{};
  int u = 0, v = 0, d = 0;
  double e1u = 0, e1v = 0, e2u = 0, e2v = 0;
  double invDet = 0;
  double areaRatio = 0;
};

// The piece of one cell: its area weight (Σ of the fan's doubled areas) and centroid; false when
// the piece makes no visit (no area and its mean outside the cell).
bool pieceCentroid(const Polygon& piece, std::int64_t i, std::int64_t j, std::int64_t k,
                   double& total, double& cu, double& cv) noexcept;

// The cell of the sweep position (i, j, k) in model axes.
inline V3i frameCell(const TriangleFrame& frame, std::int64_t i, std::int64_t j,
                     std::int64_t k) noexcept {
  std::int64_t axes[3];
  axes[frame.u] = i;
  axes[frame.v] = j;
  axes[frame.d] = k;
  return {axes[0], axes[1], axes[2]};
}

inline bool usableCoordinate(float value) noexcept {
  // Finite and below 2^61 in magnitude; written so that NaN fails.
  return std::fabs(value) < 2305843009213693952.0f;
}

// The longest edge (s, e) of the triangle p, the first of equal ones in the order ab, ac, bc.
inline void longestEdge(const double (&p)[3][3], int& s, int& e) noexcept {
  auto squared = [&](int from, int to) {
    const double x = p[to][0] - p[from][0], y = p[to][1] - p[from][1], z = p[to][2] - p[from][2];
    return x * x + y * y + z * z;
  };
  const double ab = squared(0, 1), ac = squared(0, 2), bc = squared(1, 2);
  s = 0;
  e = 1;
  if (bc > ab && bc > ac) {
    s = 1;
    e = 2;
  } else if (ac > ab) {
    s = 0;
    e = 2;
  }
}

// Where a walk from `start` along `delta` next crosses a cell boundary of each axis (as a fraction
// of the walk) and how far apart the crossings are; infinite along an axis it does not move on.
struct SegmentSteps {
  double tMax[3];
  double tDelta[3];
};

inline SegmentSteps segmentSteps(const double (&start)[3], const double (&delta)[3]) noexcept {
  SegmentSteps steps{};
  for (int axis = 0; axis < 3; ++axis) {
    if (delta[axis] == 0) {
      steps.tMax[axis] = steps.tDelta[axis] = INFINITY;
    } else {
      steps.tDelta[axis] = 1 / std::fabs(delta[axis]);
      const double boundary =
          static_cast<double>(rasterCellIndex(start[axis])) + (delta[axis] > 0 ? 0.5 : -0.5);
      steps.tMax[axis] = std::fmax(0.0, (boundary - start[axis]) / delta[axis]);
    }
  }
  return steps;
}

// The segment walk of a degenerate triangle, along its longest edge; visits outside the window
// are dropped, and the walk ends once it has left the window for good (the walk's coordinate along
// any axis only moves one way).
template <class Visit>
void rasterizeSegmentCells(const ConversionRasterBudget* budget, const RasterWindow& window,
                           const double (&p)[3][3], Visit& inner) {
  int s = 0, e = 1;
  longestEdge(p, s, e);
  const double start[3] = {p[s][0], p[s][1], p[s][2]};
  const double delta[3] = {p[e][0] - start[0], p[e][1] - start[1], p[e][2] - start[2]};
  const double along = delta[window.axis];
  const auto order = static_cast<std::uint8_t>(8 | (delta[0] < 0 ? 1 : 0) | (delta[1] < 0 ? 2 : 0) |
                                               (delta[2] < 0 ? 4 : 0));
  bool left = false;
  auto report = [&](RasterCellVisit cellVisit) {
    const std::int64_t x = window.coordinate(cellVisit.cell);
    if (window.holds(x)) {
      cellVisit.order = order;
      inner(cellVisit);
    } else if ((along > 0 && x > window.high) || (along < 0 && x < window.low)) {
      left = true;
    }
  };
  // The visit at t of the walk; `current` is the cell reported last.
  auto visitAt = [&](float t, const V3i& cell) {
    RasterCellVisit cellVisit{cell, {0, 0, 0}, 0};
    cellVisit.barycentric[static_cast<std::size_t>(s)] = 1 - t;
    cellVisit.barycentric[static_cast<std::size_t>(e)] += t;
    report(cellVisit);
  };
  auto cellAt = [&](double t) {
    return V3i{rasterCellIndex(start[0] + delta[0] * t), rasterCellIndex(start[1] + delta[1] * t),
               rasterCellIndex(start[2] + delta[2] * t)};
  };
  V3i current{rasterCellIndex(start[0]), rasterCellIndex(start[1]), rasterCellIndex(start[2])};
  auto moveTo = [&](double t) {
    const V3i cell = cellAt(t);
    if (cell == current) return;
    visitAt(static_cast<float>(t), cell);
    current = cell;
  };
  visitAt(0, current);
  if (!((delta[0] * delta[0] + delta[1] * delta[1]) + delta[2] * delta[2] > 0)) return;
  SegmentSteps steps = segmentSteps(start, delta);
  double tPrev = 0;
  while (true) {
    if (left || isCancelled() || (budget != nullptr && budget->exceeded)) return;
    double t = std::fmin(steps.tMax[0], std::fmin(steps.tMax[1], steps.tMax[2]));
    if (t >= 1) t = 1;
    if (t == 1 || t > tPrev) moveTo((tPrev + t) / 2);
    if (t == 1) break;
    moveTo(t);
    for (int axis = 0; axis < 3; ++axis) {
      if (steps.tMax[axis] <= t) steps.tMax[axis] += steps.tDelta[axis];
    }
    tPrev = t;
  }
  // The end: all weight on the edge's end point.
  const V3i end = cellAt(1);
  if (!(end == current)) {
    RasterCellVisit last{end, {0, 0, 0}, 0};
    last.barycentric[static_cast<std::size_t>(e)] = 1;
    report(last);
  }
}

// A triangle's corners as doubles, its edges from a and its normal (e1 × e2) with its length.
struct TriangleSetup {
  double p[3][3];
  double e1[3], e2[3];
  double n[3];
  double length = 0;
};

inline TriangleSetup triangleSetup(const Vec3f& a, const Vec3f& b, const Vec3f& c) noexcept {
  TriangleSetup t{{{a.x, a.y, a.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z}}, {}, {}, {}, 0};
  for (int axis = 0; axis < 3; ++axis) {
    t.e1[axis] = t.p[1][axis] - t.p[0][axis];
    t.e2[axis] = t.p[2][axis] - t.p[0][axis];
  }
  t.n[0] = t.e1[1] * t.e2[2] - t.e1[2] * t.e2[1];
  t.n[1] = t.e1[2] * t.e2[0] - t.e1[0] * t.e2[2];
  t.n[2] = t.e1[0] * t.e2[1] - t.e1[1] * t.e2[0];
  t.length = std::sqrt((t.n[0] * t.n[0] + t.n[1] * t.n[1]) + t.n[2] * t.n[2]);
  return t;
}

// Whether all three corners lie in one cell, which is then `cell`.
inline bool insideOneCell(const TriangleSetup& t, std::int64_t (&cell)[3]) noexcept {
  std::int64_t cells[3][3];
  for (int vertex = 0; vertex < 3; ++vertex) {
    for (int axis = 0; axis < 3; ++axis) cells[vertex][axis] = rasterCellIndex(t.p[vertex][axis]);
  }
  for (int axis = 0; axis < 3; ++axis) cell[axis] = cells[0][axis];
  return cells[0][0] == cells[1][0] && cells[0][0] == cells[2][0] && cells[0][1] == cells[1][1] &&
         cells[0][1] == cells[2][1] && cells[0][2] == cells[1][2] && cells[0][2] == cells[2][2];
}

// The dominant axis of the normal: x before y before z among equal magnitudes but for y against
// z, where z needs to be larger.
inline int dominantAxis(const double (&n)[3]) noexcept {
  const double nx = std::fabs(n[0]), ny = std::fabs(n[1]), nz = std::fabs(n[2]);
  if (nx >= ny && nx >= nz) return 0;
  return ny < nz ? 2 : 1;
}

// The sweep's frame over dominant axis d (whose normal component is not 0).
inline TriangleFrame triangleFrame(const TriangleSetup& t, int d) noexcept {
  TriangleFrame frame;
  frame.d = d;
  frame.u = (d + 1) % 3;
  frame.v = (d + 2) % 3;
  auto toPoint = [&](int vertex) {
    return Point{t.p[vertex][frame.u], t.p[vertex][frame.v], t.p[vertex][frame.d]};
  };
  frame.a = toPoint(0);
  frame.b = toPoint(1);
  frame.c = toPoint(2);
  frame.e1u = t.e1[frame.u];
  frame.e1v = t.e1[frame.v];
  frame.e2u = t.e2[frame.u];
  frame.e2v = t.e2[frame.v];
  frame.invDet = 1 / (frame.e1u * frame.e2v - frame.e1v * frame.e2u);
  frame.areaRatio = t.length / std::fabs(t.n[d]);
  return frame;
}

// For a window on the sweep's d axis, which rows the sweep may pass over unclipped: a row whose
// square the plane crosses only outside the window. Over the row's square the plane's d lies
// within `spread` of its value at the centre, and `margin` covers the rounding of the clipped
// points. Far from the origin (2^40 cells) the test could overflow; rows are then all clipped.
struct RowSkip {
  bool active = false;
  double slopeU = 0, slopeV = 0, spread = 0, margin = 0;

  bool misses(const TriangleFrame& frame, const RasterWindow& window, std::int64_t i,
              std::int64_t j) const noexcept {
    const double centre = frame.a.d + slopeU * (static_cast<double>(i) - frame.a.u) +
                          slopeV * (static_cast<double>(j) - frame.a.v);
    return rasterCellIndex(centre + spread + margin) < window.low ||
           rasterCellIndex(centre - spread - margin) > window.high;
  }
};

inline RowSkip rowSkip(const TriangleSetup& t, const TriangleFrame& frame, bool windowD) noexcept {
  RowSkip skip;
  skip.slopeU = -t.n[frame.u] / t.n[frame.d];
  skip.slopeV = -t.n[frame.v] / t.n[frame.d];
  skip.spread = 0.5 * (std::fabs(skip.slopeU) + std::fabs(skip.slopeV));
  double largest = 0;
  for (const auto& vertex : t.p) {
    for (const double value : vertex) largest = std::fmax(largest, std::fabs(value));
  }
  skip.margin = 1 + largest * 1e-9;
  skip.active = windowD && largest < 1099511627776.0;
  return skip;
}

// The sweep of one triangle's frame, slab by slab: each slab's rows, each row's cells, each
// piece reported with its area and centroid.
template <class Visit>
class TriangleSweep {
 public:
  TriangleSweep(const ConversionRasterBudget* budget, const RasterWindow& window,
                const TriangleFrame& frame, const RowSkip& skip, Visit& visit) noexcept
      : budget_(budget),
        window_(window),
        frame_(frame),
        skip_(skip),
        visit_(visit),
        windowV_(window.axis == frame.v),
        windowD_(window.axis == frame.d && (window.low != INT64_MIN || window.high != INT64_MAX)) {}

  // Slab i of the triangle (whose u range is uLow to uHigh); false when the sweep stops.
  bool slab(const Polygon& triangle, double uLow, double uHigh, std::int64_t i) {
    const double ic = static_cast<double>(i);
    const Polygon& slab =
        clipBetween<0>(triangle, uLow, uHigh, scratch_, slabPiece_, ic - 0.5, ic + 0.5);
    if (slab.count == 0) return true;
    double vLow = 0, vHigh = 0;
    coordinateRange<1>(slab, vLow, vHigh);
    std::int64_t jMin = rasterCellIndex(vLow), jMax = rasterCellIndex(vHigh);
    if (windowV_) {
      jMin = std::max(jMin, window_.low);
      jMax = std::min(jMax, window_.high);
    }
    for (std::int64_t j = jMin; j <= jMax; ++j) {
      if (budget_ != nullptr && budget_->exceeded) return false;
      if ((j & 0xff) == 0 && isCancelled()) return false;
      if (skip_.active && skip_.misses(frame_, window_, i, j)) continue;
      row(slab, vLow, vHigh, i, j);
    }
    return true;
  }

 private:
  // Row j of the slab: its cells along d (those in the window).
  void row(const Polygon& slab, double vLow, double vHigh, std::int64_t i, std::int64_t j) {
    const double jc = static_cast<double>(j);
    const Polygon& row = clipBetween<1>(slab, vLow, vHigh, scratch_, rowPiece_, jc - 0.5, jc + 0.5);
    if (row.count == 0) return;
    double dLow = 0, dHigh = 0;
    coordinateRange<2>(row, dLow, dHigh);
    const std::int64_t minValue = rasterCellIndex(dLow), maxValue = rasterCellIndex(dHigh);
    if (minValue == maxValue) {
      if (!windowD_ || window_.holds(minValue)) piece(row, i, j, minValue);
      return;
    }
    const std::int64_t kFirst = windowD_ ? std::max(minValue, window_.low) : minValue;
    const std::int64_t kLast = windowD_ ? std::min(maxValue, window_.high) : maxValue;
    for (std::int64_t k = kFirst; k <= kLast; ++k) {
      const double kc = static_cast<double>(k);
      const Polygon& cell =
          clipBetween<2>(row, dLow, dHigh, scratch_, cellPiece_, kc - 0.5, kc + 0.5);
      if (cell.count != 0) piece(cell, i, j, k);
    }
  }

  // The visit of the piece in cell (i, j, k), if it makes one.
  void piece(const Polygon& piece, std::int64_t i, std::int64_t j, std::int64_t k) {
    double total = 0, cu = 0, cv = 0;
    if (!pieceCentroid(piece, i, j, k, total, cu, cv)) return;
    const double du = cu - frame_.a.u, dv = cv - frame_.a.v;
    const double lb = (du * frame_.e2v - dv * frame_.e2u) * frame_.invDet;
    const double lc = (frame_.e1u * dv - frame_.e1v * du) * frame_.invDet;
    visit_(RasterCellVisit{
        frameCell(frame_, i, j, k),
        {static_cast<float>(1 - lb - lc), static_cast<float>(lb), static_cast<float>(lc)},
        static_cast<float>(total * 0.5 * frame_.areaRatio),
        static_cast<std::uint8_t>(frame_.d)});
  }

  const ConversionRasterBudget* budget_;
  const RasterWindow& window_;
  const TriangleFrame& frame_;
  const RowSkip& skip_;
  Visit& visit_;
  bool windowV_;
  bool windowD_;
  Polygon scratch_, slabPiece_, rowPiece_, cellPiece_;
};

}  // namespace Detail

// Reports every cell the triangle a, b, c (cell units) passes through to `visit(const
// RasterCellVisit&)`: slab by slab in increasing u, row by row in increasing v, cell by cell in
// increasing d, where d is the dominant axis of the normal and u, v the two after it. A triangle
// inside one cell makes one visit with weights (1/3, 1/3, 1/3); a degenerate one is walked along
// its longest edge with zero-area visits. A vertex coordinate that is not finite or reaches 2^61
// makes no visit. Reads `budget->exceeded` (at each slab and row) but never charges it; polls
// cancellation at entry, before the first slab, after every slab and at every row that is a
// multiple of 256. No allocation.
//
// With a window, only the cells inside it are reported, exactly as the whole triangle reports
// them and in the same order, and the slabs, rows and cells outside it are not computed: a model
// cut into windows costs about what it costs whole.
template <class Visit>
void rasterizeTriangleCells(const ConversionRasterBudget* budget, const RasterWindow& window,
                            Vec3f a, Vec3f b, Vec3f c, Visit&& visit) {
  using namespace Detail;
  if (isCancelled()) return;
  for (float value : {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z}) {
    if (!usableCoordinate(value)) return;
  }
  const TriangleSetup setup = triangleSetup(a, b, c);
  if (std::int64_t cell[3]; insideOneCell(setup, cell)) {
    if (!window.holds(cell[window.axis])) return;
    visit(RasterCellVisit{{cell[0], cell[1], cell[2]},
                          {1.0f / 3, 1.0f / 3, 1.0f / 3},
                          static_cast<float>(0.5 * setup.length)});
    return;
  }
  const int d = dominantAxis(setup.n);
  if (!(std::fabs(setup.n[d]) > 0)) {
    rasterizeSegmentCells(budget, window, setup.p, visit);
    return;
  }
  const TriangleFrame frame = triangleFrame(setup, d);
  // The window on the sweep's axes: slabs (u), rows (v) or cells (d) outside it are passed over.
  const bool windowD =
      window.axis == frame.d && (window.low != INT64_MIN || window.high != INT64_MAX);
  const RowSkip skip = rowSkip(setup, frame, windowD);

  Polygon triangle;
  triangle.points[0] = frame.a;
  triangle.points[1] = frame.b;
  triangle.points[2] = frame.c;
  triangle.count = 3;
  double uLow = 0, uHigh = 0;
  coordinateRange<0>(triangle, uLow, uHigh);
  std::int64_t iMin = rasterCellIndex(uLow), iMax = rasterCellIndex(uHigh);
  if (window.axis == frame.u) {
    iMin = std::max(iMin, window.low);
    iMax = std::min(iMax, window.high);
  }
  if (isCancelled() || iMin > iMax) return;
  TriangleSweep sweep(budget, window, frame, skip, visit);
  for (std::int64_t i = iMin;; ++i) {
    if (budget != nullptr && budget->exceeded) return;
    if (!sweep.slab(triangle, uLow, uHigh, i)) return;
    if (i >= iMax) return;
    if (isCancelled()) return;
  }
}

// The same over all cells.
template <class Visit>
void rasterizeTriangleCells(const ConversionRasterBudget* budget, Vec3f a, Vec3f b, Vec3f c,
                            Visit&& visit) {
  rasterizeTriangleCells(budget, RasterWindow{}, a, b, c, visit);
}

}  // namespace Tessaria
