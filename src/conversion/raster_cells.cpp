#include "conversion/raster_cells.hpp"

namespace tessaria::raster_detail {
namespace {

double coordinate(const Point& point, int axis) noexcept {
  return axis == 0 ? point.u : (axis == 1 ? point.v : point.d);
}

}  // namespace

void clip(const Polygon& in, Polygon& out, int axis, double plane, bool keepAbove) noexcept {
  out.count = 0;
  if (in.count == 0) return;
  auto inside = [&](const Point& point) {
    const double x = coordinate(point, axis);
    return keepAbove ? x >= plane : x <= plane;
  };
  const Point* previous = &in.points[in.count - 1];
  bool previousInside = inside(*previous);
  for (std::size_t index = 0; index < in.count; ++index) {
    const Point& current = in.points[index];
    const bool currentInside = inside(current);
    if (currentInside != previousInside) {
      const double from = coordinate(*previous, axis);
      const double t = (plane - from) / (coordinate(current, axis) - from);
      out.points[out.count++] = Point{previous->u + (current.u - previous->u) * t,
                                      previous->v + (current.v - previous->v) * t,
                                      previous->d + (current.d - previous->d) * t};
    }
    if (currentInside) out.points[out.count++] = current;
    previous = &current;
    previousInside = currentInside;
  }
}

void coordinateRange(const Polygon& polygon, int axis, double& low, double& high) noexcept {
  low = high = coordinate(polygon.points[0], axis);
  for (std::size_t index = 1; index < polygon.count; ++index) {
    const double x = coordinate(polygon.points[index], axis);
    low = x < low ? x : low;
    high = x > high ? x : high;
  }
}

bool pieceCentroid(const Polygon& piece, std::int64_t i, std::int64_t j, std::int64_t k,
                   double& total, double& cu, double& cv) noexcept {
  const std::size_t m = piece.count;
  total = 0;
  if (m >= 3) {
    const Point& q0 = piece.points[0];
    double su = 0, sv = 0;
    for (std::size_t t = 1; t + 1 < m; ++t) {
      const Point& q1 = piece.points[t];
      const Point& q2 = piece.points[t + 1];
      const double w = std::fabs((q1.u - q0.u) * (q2.v - q0.v) - (q1.v - q0.v) * (q2.u - q0.u));
      total += w;
      su += w * (q0.u + q1.u + q2.u);
      sv += w * (q0.v + q1.v + q2.v);
    }
    if (total > 0) {
      cu = su / (3 * total);
      cv = sv / (3 * total);
      return true;
    }
  }
  total = 0;
  double mu = 0, mv = 0, md = 0;
  for (std::size_t t = 0; t < m; ++t) {
    mu += piece.points[t].u;
    mv += piece.points[t].v;
    md += piece.points[t].d;
  }
  const double count = static_cast<double>(m);
  mu /= count;
  mv /= count;
  md /= count;
  if (rasterCellIndex(mu) != i || rasterCellIndex(mv) != j || rasterCellIndex(md) != k) {
    return false;
  }
  cu = mu;
  cv = mv;
  return true;
}

}  // namespace tessaria::raster_detail
